// The authentication service for screen tests: the frontend API double on a loopback port
// and the real browser SDK talking to it, holding the client's header as the native side
// would. Screens are drawn inside the SDK's React provider.
import { Clerk } from "@clerk/clerk-js/headless";
import { ClerkProvider, type ClerkProviderProps } from "@clerk/clerk-react";
import { createElement, type ReactElement } from "react";
import { afterEach, beforeEach } from "vitest";
import { FakeFrontendApi } from "../shared/fakeFrontendApi.mjs";

export const TEST_KEY = `pk_live_${btoa("clerk.example.test$").replace(/=+$/, "")}`;

export interface AuthService {
  api: FakeFrontendApi;
  clerk: Clerk;
  /** `element` inside the SDK's provider, as the application root draws screens. */
  wrap: (element: ReactElement) => ReactElement;
}

async function loadedClerk(api: FakeFrontendApi): Promise<Clerk> {
  const clerk = new Clerk(TEST_KEY, { proxyUrl: api.url });
  let header = "";
  clerk.__unstable__onBeforeRequest((request) => {
    request.credentials = "omit";
    (request.headers as Headers).set("authorization", header);
  });
  clerk.__unstable__onAfterResponse((_request, response) => {
    const issued = response?.headers.get("authorization");
    if (issued) header = issued;
  });
  await clerk.load({ standardBrowser: false });
  return clerk;
}

const stay = () => undefined;

/** Registers the hooks; the returned object is refreshed before each test. */
export function useAuthService(): AuthService {
  const service = {} as AuthService;
  beforeEach(async () => {
    service.api = await new FakeFrontendApi().start();
    service.clerk = await loadedClerk(service.api);
    service.wrap = (element) => {
      const props = { publishableKey: TEST_KEY, Clerk: service.clerk, routerPush: stay, routerReplace: stay };
      return createElement(ClerkProvider, { ...props, children: element } as ClerkProviderProps);
    };
  });
  afterEach(async () => {
    await service.api.stop();
  });
  return service;
}

/** Signs the user in through the SDK, as an earlier run of the form would have. */
export async function signInThroughSdk(service: AuthService, email: string): Promise<void> {
  const { api, clerk } = service;
  const attempt = await clerk.client!.signIn.create({ identifier: email });
  const factor = attempt.supportedFirstFactors!.find((f) => f.strategy === "email_code") as { emailAddressId: string };
  await attempt.prepareFirstFactor({ strategy: "email_code", emailAddressId: factor.emailAddressId });
  const done = await attempt.attemptFirstFactor({ strategy: "email_code", code: api.codeFor(email)! });
  await clerk.setActive({ session: done.createdSessionId });
}
