// The page's root element: prepares the authentication SDK, then draws the application inside
// the SDK's provider and hands the authentication state to the rest of the page.
import { ClerkProvider, useAuth, useUser, type ClerkProviderProps } from "@clerk/clerk-react";
import { LoaderCircle } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { SignedInUser } from "../components/Sidebar/accountSources";
import { AuthStateContext, type AuthState } from "./authState";
import { takeAuthSetup, type AuthSetup } from "./initAuth";
import "./AuthBootstrap.css";

/** The only protocol the SDK may redirect to: the shell's own scheme. */
export const REDIRECT_PROTOCOLS = ["tarvix:"];
// The page has no routes: the SDK's navigations (to "/" after signing out) change nothing,
// so the window never reloads and open terminals stay.
const stay = () => undefined;

function AuthStateBridge({ children }: { children: ReactNode }) {
  const { isLoaded, userId, sessionId, getToken } = useAuth();
  const { user } = useUser();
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
    }),
    [isLoaded, userId, sessionId, tokenGetter, signedInUser],
  );
  return <AuthStateContext.Provider value={state}>{children}</AuthStateContext.Provider>;
}

/** Takes the answer of `initAuth` once, shows a spinner until it answers, then the SDK's provider and `children`. */
export function AuthBootstrap({ children }: { children: ReactNode }) {
  const started = useRef<Promise<AuthSetup> | null>(null);
  const [setup, setSetup] = useState<AuthSetup | null>(null);
  useEffect(() => {
    started.current ??= takeAuthSetup();
    let live = true;
    void started.current.then((answer) => live && setSetup(answer));
    return () => {
      live = false;
    };
  }, []);

  if (!setup) {
    return (
      <div className="auth-bootstrap" role="status">
        <LoaderCircle size={28} className="animate-spin" />
        <span>Initializing Tarvix...</span>
      </div>
    );
  }
  // A prepared instance is already loaded natively; without one the bindings fetch nothing.
  const instance = setup.clerkInstance as ClerkProviderProps["Clerk"];
  return (
    <ClerkProvider
      publishableKey={setup.publishableKey}
      Clerk={instance}
      standardBrowser={instance ? false : undefined}
      allowedRedirectProtocols={REDIRECT_PROTOCOLS}
      routerPush={stay}
      routerReplace={stay}
    >
      <AuthStateBridge>{children}</AuthStateBridge>
    </ClerkProvider>
  );
}
