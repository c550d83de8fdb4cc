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

  setUserId: (id: string | null) => void;
  setGetToken: (getter: TokenGetter | null) => void;
  setDatabaseUserId: (id: string) => void;
}

export const useCurrentUser = create<CurrentUserState>()((set) => ({
  userId: null,
  getToken: null,
  databaseUserId: null,
  setUserId: (id) => set({ userId: id }),
  setGetToken: (getter) => set({ getToken: getter }),
  setDatabaseUserId: (id) => set({ databaseUserId: id }),
}));

/** Asks the current token getter; null when there is none. */
export async function currentToken(): Promise<string | null> {
  const getter = useCurrentUser.getState().getToken;
  return getter ? getter() : null;
}
