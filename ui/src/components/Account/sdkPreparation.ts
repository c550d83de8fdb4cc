// The preparation of the page's authentication SDK as the sign-in form uses it: to wait for
// the SDK, or to try again after it failed. The application root provides it; without one
// there is nothing to prepare.
import { createContext, useContext } from "react";

export interface SdkPreparation {
  /** True once an attempt has failed and no other runs. */
  failed(): boolean;
  /** Hears every change of `failed`; answers the function that stops it. */
  subscribe(listener: () => void): () => void;
  /** The loaded SDK instance: joins the attempt under way, or starts one unless the last
   *  succeeded; null when it fails or there is nothing to prepare. */
  prepare(): Promise<unknown>;
}

const nothingToPrepare: SdkPreparation = {
  failed: () => false,
  subscribe: () => () => undefined,
  prepare: async () => null,
};

export const SdkPreparationContext = createContext<SdkPreparation>(nothingToPrepare);

/** The preparation of the page's SDK. */
export function useSdkPreparation(): SdkPreparation {
  return useContext(SdkPreparationContext);
}
