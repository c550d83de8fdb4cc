// The page's root element: prepares the authentication SDK, then draws the application inside
// the SDK's provider and hands the authentication state to the rest of the page. A service
// that does not answer keeps nobody waiting: the application is drawn after a few seconds at
// most, and signing in becomes possible once the SDK is prepared.
import { ClerkProvider, useAuth, useUser, type ClerkProviderProps } from "@clerk/clerk-react";
import { Icon } from "../components/common/icons";
import { useCallback, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { flushSync } from "react-dom";
import type { SignedInUser } from "../components/Sidebar/accountSources";
import { SdkPreparationContext } from "../components/Account/sdkPreparation";
import { AuthStateContext, type AuthState } from "./authState";
import { takeAuthPreparation, type AuthPreparation, type AuthSetup } from "./initAuth";
import "./AuthBootstrap.css";

/** The only protocol the SDK may redirect to: the shell's own scheme. */
export const REDIRECT_PROTOCOLS = ["tarvix:"];
/** How long the spinner waits for the SDK before the application is drawn without it. */
export const STARTUP_WAIT_MS = 2000;
// The page has no routes: the SDK's navigations (to "/" after signing out) change nothing,
// so the window never reloads and open terminals stay.
const stay = () => undefined;

function AuthStateBridge({ preparation, children }: { preparation: AuthPreparation; children: ReactNode }) {
  const { isLoaded, userId, sessionId, getToken } = useAuth();
  const { user } = useUser();
  const failed = useSyncExternalStore(preparation.subscribe, preparation.failed);
  const tokenGetter = useCallback(async () => {
    try {
      return await getToken();
    } catch {
      return null;
    }
  }, [getToken]);
  const fullName = user?.fullName ?? null;
  const imageUrl = user?.imageUrl ?? null;
  const primaryEmail = user?.primaryEmailAddress?.emailAddress ?? null;
  const signedInUser = useMemo<SignedInUser | null>(
    () => (user ? { fullName, imageUrl, primaryEmail } : null),
    [user, fullName, imageUrl, primaryEmail],
  );
  const state = useMemo<AuthState>(
    () => ({
      loaded: isLoaded,
      userId: userId ?? null,
      sessionId: sessionId ?? null,
      getToken: userId ? tokenGetter : null,
      user: signedInUser,
      failed: !isLoaded && failed,
    }),
    [isLoaded, userId, sessionId, tokenGetter, signedInUser, failed],
  );
  return <AuthStateContext.Provider value={state}>{children}</AuthStateContext.Provider>;
}

/** Takes the early start of `initAuth` once; shows a spinner until its first attempt to
 *  prepare the SDK ends, for `STARTUP_WAIT_MS` at most, then the SDK's provider and `children`.
 *  A failed first attempt is not repeated here. */
export function AuthBootstrap({ children }: { children: ReactNode }) {
  const started = useRef<AuthPreparation | null>(null);
  const [drawn, setDrawn] = useState<{ preparation: AuthPreparation; setup: AuthSetup } | null>(null);
  // Taken as the spinner is committed, not after its frame is painted, and the application is
  // drawn in the task that sees the answer: a preparation that has answered meanwhile draws
  // the application before the engine can paint the spinner's frame.
  useLayoutEffect(() => {
    const preparation = (started.current ??= takeAuthPreparation());
    let live = true;
    void preparation.setup.then(async (setup) => {
      await Promise.race([preparation.first, new Promise((r) => setTimeout(r, STARTUP_WAIT_MS))]);
      if (live) flushSync(() => setDrawn({ preparation, setup }));
    });
    return () => {
      live = false;
    };
  }, []);

  if (!drawn) {
    return (
      <div className="auth-bootstrap" role="status">
        <Icon name="spinner" size={28} className="animate-spin" />
        <span>Initializing Tarvix...</span>
      </div>
    );
  }
  // The page's instance is loaded by the bindings when the native side has prepared it; the
  // provider waits for that. Without one the bindings fetch nothing.
  const { preparation, setup } = drawn;
  const instance = setup.clerkInstance as ClerkProviderProps["Clerk"];
  return (
    <SdkPreparationContext.Provider value={preparation}>
      <ClerkProvider
        publishableKey={setup.publishableKey}
        Clerk={instance}
        standardBrowser={instance ? false : undefined}
        allowedRedirectProtocols={REDIRECT_PROTOCOLS}
        routerPush={stay}
        routerReplace={stay}
      >
        <AuthStateBridge preparation={preparation}>{children}</AuthStateBridge>
      </ClerkProvider>
    </SdkPreparationContext.Provider>
  );
}
