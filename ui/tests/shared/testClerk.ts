// The real browser SDK pointed at the frontend API double, keeping the client's header as the
// native side does (no cookies), and its React provider: what screen tests sign in with.
import { Clerk } from "@clerk/clerk-js/headless";
import { ClerkProvider, type ClerkProviderProps } from "@clerk/clerk-react";
import { createElement, type ReactElement } from "react";
import { NativeClerk } from "../../src/auth/nativeClerk";

export const TEST_KEY = `pk_live_${btoa("clerk.example.test$").replace(/=+$/, "")}`;

/** The page's own SDK instance for `apiUrl`, keeping the client's header as the native side
 *  does (no cookies), not loaded yet (the SDK's provider waits for it); `load` is the load the
 *  bindings make once the native side has prepared it. */
export function unloadedClerk(apiUrl: string): { clerk: NativeClerk; load: () => Promise<void> } {
  const clerk = new NativeClerk(TEST_KEY, { proxyUrl: apiUrl });
  let header = "";
  clerk.onBeforeRequest((request) => {
    request.credentials = "omit";
    request.headers.set("authorization", header);
  });
  clerk.onAfterResponse((_request, response) => {
    const issued = response?.headers.get("authorization");
    if (issued) header = issued;
  });
  return { clerk, load: () => clerk.loadPrepared({ standardBrowser: false }) };
}

/** A loaded SDK instance whose requests go to `apiUrl`. */
export async function loadedClerk(apiUrl: string): Promise<NativeClerk> {
  const { clerk, load } = unloadedClerk(apiUrl);
  await load();
  return clerk;
}

const stay = () => undefined;

/** `element` inside the SDK's provider, as the application root draws screens. */
export function withClerk(clerk: Clerk, element: ReactElement): ReactElement {
  const props = { publishableKey: TEST_KEY, Clerk: clerk, routerPush: stay, routerReplace: stay };
  return createElement(ClerkProvider, { ...props, children: element } as ClerkProviderProps);
}

/** Signs in with the code the double sent, as an earlier run of the form would have. */
export async function signInWithCode(
  clerk: Clerk,
  email: string,
  codeFor: (email: string) => Promise<string> | string,
) {
  const attempt = await clerk.client!.signIn.create({ identifier: email });
  const factor = attempt.supportedFirstFactors!.find((f) => f.strategy === "email_code") as { emailAddressId: string };
  await attempt.prepareFirstFactor({ strategy: "email_code", emailAddressId: factor.emailAddressId });
  const done = await attempt.attemptFirstFactor({ strategy: "email_code", code: await codeFor(email) });
  await clerk.setActive({ session: done.createdSessionId });
}
