// Prepares the authentication SDK: inside the shell through the authentication plugin's page
// module, which is loaded only then. Nothing waits for the service: the SDK's instance is made
// at once, the native side prepares it whenever the service answers, and a failed preparation
// can be tried again.
import type { ClerkSdk } from "../auth/sdk";
import type { SdkPreparation } from "../components/Account/sdkPreparation";
import { startNativePreparation } from "../auth/nativePreparation";
import type { ClerkInitializeResult } from "../ipc/types";
import { isInsideShell } from "../platform/isInsideShell";

/** The publishable key built into the page. */
export function builtInPublishableKey(): string {
  return import.meta.env.CLERK_PUBLISHABLE_KEY ?? "";
}

export interface AuthSetup {
  publishableKey: string;
  /** The page's SDK instance; null outside the shell or when the plugin's module failed. */
  clerkInstance: ClerkSdk | null;
}

export interface AuthPreparation extends SdkPreparation {
  /** The key and the instance, known once the plugin's page module has loaded. */
  readonly setup: Promise<AuthSetup>;
  /** The first attempt, made at once: what start-up waits for (never a second attempt). */
  readonly first: Promise<ClerkSdk | null>;
  prepare(): Promise<ClerkSdk | null>;
}

interface Bindings {
  instance: ClerkSdk;
  initClerk: () => Promise<unknown>;
}

const logFailure = (error: unknown) => console.error("Failed to initialize the authentication plugin:", error);

/** Loads the plugin's page module; `initialized`, the native side's preparation sent while
 *  it loads, is handed to the first `initClerk`. */
async function loadBindings(initialized: Promise<ClerkInitializeResult> | null): Promise<Bindings | null> {
  if (!isInsideShell()) return null;
  let sent = initialized ?? undefined;
  try {
    const bindings = await import("../auth");
    const instance = await bindings.createClerk(builtInPublishableKey());
    const initClerk = () => {
      const taken = sent;
      sent = undefined;
      return bindings.initClerk({}, undefined, taken);
    };
    return { instance, initClerk };
  } catch (error) {
    logFailure(error);
    return null;
  }
}

/** Makes the instance and starts its first preparation; never fails. */
export function initAuth(): AuthPreparation {
  // The native side prepares while the plugin's page module loads.
  const initialized = isInsideShell() ? startNativePreparation() : null;
  const bindings = loadBindings(initialized);
  const listeners = new Set<() => void>();
  let failed = false;
  let ready: ClerkSdk | null = null;
  let running: Promise<ClerkSdk | null> | null = null;

  const attempt = async (): Promise<ClerkSdk | null> => {
    const loaded = await bindings;
    if (!loaded) return null;
    try {
      await loaded.initClerk();
      return loaded.instance;
    } catch (error) {
      logFailure(error);
      return null;
    }
  };
  const settle = (instance: ClerkSdk | null) => {
    running = null;
    ready = instance;
    failed = !instance;
    listeners.forEach((listener) => listener());
    return instance;
  };
  const prepare = () => {
    if (ready) return Promise.resolve(ready);
    if (!running) {
      running = attempt().then(settle);
      if (failed) {
        failed = false;
        listeners.forEach((listener) => listener());
      }
    }
    return running;
  };

  const first = prepare();
  return {
    first,
    setup: bindings.then((loaded) => ({
      publishableKey: loaded?.instance.publishableKey || builtInPublishableKey(),
      clerkInstance: loaded?.instance ?? null,
    })),
    failed: () => failed,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    prepare,
  };
}

let early: AuthPreparation | null = null;

/** Begins `initAuth` while the page script starts, before anything is drawn. */
export function startAuthEarly(): void {
  early ??= initAuth();
}

/** The early start, taken once; a later caller starts afresh. */
export function takeAuthPreparation(): AuthPreparation {
  const taken = early ?? initAuth();
  early = null;
  return taken;
}
