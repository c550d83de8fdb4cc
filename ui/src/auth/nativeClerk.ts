// The authentication service's browser SDK, bundled with the page, as the bindings use it:
// one hook slot before each request and one after each response, cached resources that the
// SDK falls back to when the service cannot be reached while it loads, and a load that only
// the bindings start.
import { Clerk } from "@clerk/clerk-js/headless";
import type { ClerkSdk, ClerkSdkProvider, FapiRequest, FapiResponse } from "./sdk";

type BeforeRequest = (request: FapiRequest) => void | Promise<void>;
type AfterResponse = (request: FapiRequest, response: FapiResponse | undefined) => void | Promise<void>;

export class NativeClerk extends Clerk implements ClerkSdk {
  #before: BeforeRequest | null = null;
  #after: AfterResponse | null = null;
  readonly #loadSdk: Clerk["load"];
  #loaded!: () => void;
  readonly #whenLoaded = new Promise<void>((resolve) => (this.#loaded = resolve));

  constructor(publishableKey: string, options?: ConstructorParameters<typeof Clerk>[1]) {
    super(publishableKey, options);
    // The SDK keeps every hook it is given; these two forward to the current slot.
    this.__unstable__onBeforeRequest((request) => this.#before?.(request as FapiRequest));
    this.__unstable__onAfterResponse((request, response) =>
      this.#after?.(request as FapiRequest, response as FapiResponse | undefined),
    );
    // The SDK's React provider loads the instance it is given as soon as it is drawn, which
    // may be long before the native side has answered: its call waits for the bindings' load.
    this.#loadSdk = this.load;
    this.load = () => this.#whenLoaded;
  }

  async loadPrepared(options: Record<string, unknown>): Promise<void> {
    await this.#loadSdk(options);
    this.#loaded();
  }

  setCachedResources(resources: { environment: unknown; client: unknown }): void {
    const cached = resources as Awaited<ReturnType<NonNullable<Clerk["__internal_getCachedResources"]>>>;
    this.__internal_getCachedResources = async () => cached;
  }

  onBeforeRequest(hook: BeforeRequest): void {
    this.#before = hook;
  }

  onAfterResponse(hook: AfterResponse): void {
    this.#after = hook;
  }
}

/** The bundled SDK. Its pre-built UI components are not part of the page: the screens are
 *  the program's own, and no script is ever fetched from the service's hosts. */
export const bundledClerk: ClerkSdkProvider = {
  create: (publishableKey) => new NativeClerk(publishableKey),
  loadUiComponents: () => Promise.reject(new Error("The pre-built UI components are not bundled")),
};
