// Prepares the authentication SDK before anything is drawn: inside the shell through the
// authentication plugin's page module, which is loaded only then.
import type { ClerkSdk } from "../auth/sdk";
import { isInsideShell } from "../isInsideShell";

/** The publishable key built into the page. */
export function builtInPublishableKey(): string {
  return import.meta.env.CLERK_PUBLISHABLE_KEY ?? "";
}

export interface AuthSetup {
  publishableKey: string;
  /** The SDK instance prepared from the native plugin's state; null outside the shell or on failure. */
  clerkInstance: ClerkSdk | null;
}

/** The key and SDK instance the page signs in with; never fails. */
export async function initAuth(): Promise<AuthSetup> {
  if (!isInsideShell()) return { publishableKey: builtInPublishableKey(), clerkInstance: null };
  try {
    const bindings = await import("../auth");
    const instance = await bindings.initClerk();
    return { publishableKey: instance.publishableKey || builtInPublishableKey(), clerkInstance: instance };
  } catch (error) {
    console.error("Failed to initialize the authentication plugin:", error);
    return { publishableKey: builtInPublishableKey(), clerkInstance: null };
  }
}

let early: Promise<AuthSetup> | null = null;

/** Begins `initAuth` while the page script starts, before anything is drawn. */
export function startAuthEarly(): void {
  early ??= initAuth();
}

/** The answer of the early start, taken once; a later caller runs `initAuth` afresh. */
export function takeAuthSetup(): Promise<AuthSetup> {
  const answer = early ?? initAuth();
  early = null;
  return answer;
}
