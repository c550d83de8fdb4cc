// Opens the guest's database when the page starts and the signed-in user's whenever that user
// changes; then reloads the library and, for a signed-in user, starts the first sync.
import { useEffect, useRef, type ReactNode } from "react";
import type { TokenGetter } from "../api/cloudSync";
import { useCurrentUser } from "../stores/currentUser";
import { useHostStore } from "../stores/hostStore";
import { useKeyStore } from "../stores/keyStore";
import { GUEST_USER_ID, inTurn, switchUserDatabase } from "../stores/userSession";
import { useAuthState } from "./authState";

async function reloadLibrary(): Promise<void> {
  await useHostStore.getState().loadTree();
  await useKeyStore.getState().loadKeys();
}

/** The guest's database, then its library. */
function startAsGuest(): Promise<void> {
  return inTurn(async () => {
    try {
      await switchUserDatabase(GUEST_USER_ID);
      useHostStore.getState().setUserId(null);
      await reloadLibrary();
    } catch (error) {
      console.error("Guest DB init failed:", error);
    }
  });
}

/** The user's database and library, then a sync that is not waited for; signed out: the guest's. */
function switchTo(userId: string | null, getToken: TokenGetter): Promise<void> {
  return inTurn(async () => {
    // Whatever happens below, the token getter that comes is in place once this ends.
    const known = () => useCurrentUser.getState().setSignInKnown();
    try {
      await switchUserDatabase(userId ?? GUEST_USER_ID);
      const hosts = useHostStore.getState();
      if (userId === null) {
        hosts.setUserId(null);
        known();
        await reloadLibrary();
        return;
      }
      hosts.setGetToken(getToken);
      hosts.setUserId(userId);
      known();
      await reloadLibrary();
      void useHostStore.getState().syncWithCloud(userId, getToken);
    } catch (error) {
      console.error("Session switch failed:", error);
      known();
    }
  });
}

/** Draws its children; switches the open database as the signed-in user changes. */
export function SessionSwitcher({ children }: { children?: ReactNode }) {
  const { loaded, userId, sessionId, getToken, failed } = useAuthState();
  // The SDK may hand out a new token function on every render: only the latest one is asked.
  const latestGetToken = useRef(getToken);
  latestGetToken.current = getToken;

  useEffect(() => void startAsGuest(), []);

  // An SDK that could not be prepared signs nobody in.
  useEffect(() => {
    if (failed) useCurrentUser.getState().setSignInKnown();
  }, [failed]);

  useEffect(() => {
    if (!loaded) return;
    const tokenOfThisSession: TokenGetter = async () => {
      try {
        return (await latestGetToken.current?.()) ?? null;
      } catch {
        return null;
      }
    };
    void switchTo(userId, tokenOfThisSession);
  }, [loaded, userId, sessionId]);

  return <>{children}</>;
}
