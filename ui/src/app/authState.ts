// What the rest of the page needs to know of the authentication SDK: whether it has loaded,
// who is signed in, which session, and how to ask for that session's token. `AuthBootstrap`
// provides it; without it nobody is signed in.
import { createContext, useContext } from "react";
import type { TokenGetter } from "../api/cloudSync";
import type { SignedInUser } from "../components/Sidebar/accountSources";

export interface AuthState {
  /** The SDK has loaded and its user and session are known. */
  loaded: boolean;
  /** The signed-in user's id, or null when nobody is signed in. */
  userId: string | null;
  /** The SDK's id of the active session, or null. */
  sessionId: string | null;
  /** Asks the SDK for the session token; answers null when that fails. */
  getToken: TokenGetter | null;
  /** What the sidebar shows of the signed-in user; absent or null for the guest. */
  user?: SignedInUser | null;
  /** Preparing the SDK failed and no new attempt runs: it will not load until one succeeds. */
  failed?: boolean;
}

export const signedOut: AuthState = { loaded: true, userId: null, sessionId: null, getToken: null };

export const AuthStateContext = createContext<AuthState>(signedOut);

/** The current authentication state. */
export function useAuthState(): AuthState {
  return useContext(AuthStateContext);
}
