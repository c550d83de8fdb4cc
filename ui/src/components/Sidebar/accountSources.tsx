// What the sidebar shows of the signed-in user and of the update check. The application
// root provides both; without a provider the sidebar shows the guest and no update.
import { createContext, useContext, type ReactNode } from "react";

export interface SignedInUser {
  fullName: string | null;
  imageUrl: string | null;
  primaryEmail: string | null;
}

export interface UpdaterState {
  checking: boolean;
  available: boolean;
  version: string | null;
  downloading: boolean;
  checkForUpdates: () => void;
  downloadAndInstall: () => void;
}

export interface AccountSources {
  user: SignedInUser | null;
  updater: UpdaterState;
}

export const idleUpdater: UpdaterState = {
  checking: false,
  available: false,
  version: null,
  downloading: false,
  checkForUpdates: () => undefined,
  downloadAndInstall: () => undefined,
};

const AccountSourcesContext = createContext<AccountSources>({ user: null, updater: idleUpdater });

/** Hands the signed-in user (null for the guest) and the update state to the sidebar. */
export function AccountSourcesProvider({ value, children }: { value: AccountSources; children?: ReactNode }) {
  return <AccountSourcesContext.Provider value={value}>{children}</AccountSourcesContext.Provider>;
}

/** The user and update state of the nearest provider, or the guest and an idle updater. */
export function useAccountSources(): AccountSources {
  return useContext(AccountSourcesContext);
}
