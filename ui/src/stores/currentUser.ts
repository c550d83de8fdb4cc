// Who is signed in, how to ask for their session token and whose database is open: the one
// place the other stores read.
import { create } from "zustand";
import type { TokenGetter } from "../api/cloudSync";

export interface CurrentUserState {
  /** The signed-in user's id; null for the guest. */
  userId: string | null;
  /** The last signed-in user's token getter; kept after sign-out, but cloud calls need `userId`. */
  getToken: TokenGetter | null;
  /** The user id of the last database switch that succeeded ("local" for the guest); null before it. */
  databaseUserId: string | null;
  /** Whether anyone is signed in is known: the first pass after the SDK loaded has put the
   *  token getter in place, or the SDK could not be prepared. */
  signInKnown: boolean;

  setUserId: (id: string | null) => void;
  setGetToken: (getter: TokenGetter | null) => void;
  setDatabaseUserId: (id: string) => void;
  setSignInKnown: () => void;
}

export const useCurrentUser = create<CurrentUserState>()((set) => ({
  userId: null,
  getToken: null,
  databaseUserId: null,
  signInKnown: false,
  setUserId: (id) => set({ userId: id }),
  setGetToken: (getter) => set({ getToken: getter }),
  setDatabaseUserId: (id) => set({ databaseUserId: id }),
  setSignInKnown: () => set({ signInKnown: true }),
}));

const tokenGetterKnown = (s: CurrentUserState) => s.signInKnown || s.getToken !== null;

/** Asks the current token getter, once it is known whether one comes (right after start-up
 *  it is not in place yet); null when there is none. */
export async function currentToken(): Promise<string | null> {
  if (!tokenGetterKnown(useCurrentUser.getState())) {
    await new Promise<void>((resolve) => {
      const stop = useCurrentUser.subscribe((s) => {
        if (!tokenGetterKnown(s)) return;
        stop();
        resolve();
      });
    });
  }
  const getter = useCurrentUser.getState().getToken;
  return getter ? getter() : null;
}
