// What the rest of the page needs to know of the authentication SDK: whether it has loaded,
// who is signed in, which session, and how to ask for that session's token.
import type { TokenGetter } from "../api/cloudSync";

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
  user?: { fullName: string | null; imageUrl: string | null; primaryEmail: string | null } | null;
}

const signedOut: AuthState = { loaded: true, userId: null, sessionId: null, getToken: null };

/** The current authentication state; nobody is signed in until the SDK is wired. */
export function useAuthState(): AuthState {
  return signedOut;
}
