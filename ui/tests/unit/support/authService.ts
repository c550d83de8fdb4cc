// The authentication service for screen tests: the frontend API double on a loopback port
// and the real browser SDK talking to it. Screens are drawn inside the SDK's React provider.
import type { Clerk } from "@clerk/clerk-js/headless";
import type { ReactElement } from "react";
import { afterEach, beforeEach } from "vitest";
import { FakeFrontendApi } from "../../shared/fakeFrontendApi.mjs";
import { TEST_KEY, loadedClerk, signInWithCode, withClerk } from "../../shared/testClerk";

export { TEST_KEY };

export interface AuthService {
  api: FakeFrontendApi;
  clerk: Clerk;
  /** `element` inside the SDK's provider, as the application root draws screens. */
  wrap: (element: ReactElement) => ReactElement;
}

/** Registers the hooks; the returned object is refreshed before each test. */
export function useAuthService(): AuthService {
  const service = {} as AuthService;
  beforeEach(async () => {
    service.api = await new FakeFrontendApi().start();
    service.clerk = await loadedClerk(service.api.url);
    service.wrap = (element) => withClerk(service.clerk, element);
  });
  afterEach(async () => {
    await service.api.stop();
  });
  return service;
}

/** Signs the user in through the SDK, as an earlier run of the form would have. */
export function signInThroughSdk(service: AuthService, email: string): Promise<void> {
  return signInWithCode(service.clerk, email, (address) => service.api.codeFor(address)!);
}
