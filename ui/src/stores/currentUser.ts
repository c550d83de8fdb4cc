// Who is signed in and how to ask for their session token: the one place the other stores read.
import { create } from "zustand";
import type { TokenGetter } from "../api/cloudSync";

export interface CurrentUserState {
  /** The signed-in user's id; null for the guest. */
  userId: string | null;
  /** The last signed-in user's token getter; kept after sign-out, but cloud calls need `userId`. */
  getToken: TokenGetter | null;

  setUserId: (id: string | null) => void;
  setGetToken: (getter: TokenGetter | null) => void;
}

export const useCurrentUser = create<CurrentUserState>()((set) => ({
  userId: null,
  getToken: null,
  setUserId: (id) => set({ userId: id }),
  setGetToken: (getter) => set({ getToken: getter }),
}));

/** Asks the current token getter; null when there is none. */
export async function currentToken(): Promise<string | null> {
  const getter = useCurrentUser.getState().getToken;
  return getter ? getter() : null;
}
