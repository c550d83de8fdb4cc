// What the bindings need of the authentication service's browser SDK. The SDK itself sits
// behind this adapter so that tests hand in their own.

/** A resource as the SDK holds it: camelCase properties, dates as Date objects. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Resource = Record<string, any>;

export interface SdkState {
  client?: Resource | null;
  session?: Resource | null;
  user?: Resource | null;
  organization?: Resource | null;
}

/** One request of the SDK to the service, as the before-request hook may change it. */
export interface FapiRequest {
  url: URL;
  credentials?: RequestCredentials;
  headers: Headers;
}

/** One response of the service, as the after-response hook sees it. */
export interface FapiResponse {
  headers: Headers;
  payload?: { errors?: Array<{ code?: string }> } | null;
}

export interface ClerkSdk {
  /** The publishable key the instance was made with. */
  readonly publishableKey?: string;
  /** The client the SDK currently holds, if any. */
  readonly client: Resource | null | undefined;
  addListener(listener: (state: SdkState) => void): void;
  /** Resources the SDK takes as its cache when it next loads (replacing earlier ones). */
  setCachedResources(resources: { environment: unknown; client: unknown }): void;
  /** Sets the hook run before each request (replacing an earlier one). */
  onBeforeRequest(hook: (request: FapiRequest) => void | Promise<void>): void;
  /** Sets the hook run after each response (replacing an earlier one). */
  onAfterResponse(hook: (request: FapiRequest, response: FapiResponse | undefined) => void | Promise<void>): void;
  /** Loads the SDK with the cached resources and the hooks in place; the instance's own
   *  `load`, which the SDK's React provider calls, waits until this has loaded it. */
  loadPrepared(options: Record<string, unknown>): Promise<void>;
}

export interface ClerkSdkProvider {
  /** A new SDK instance for the publishable key. */
  create(publishableKey: string): ClerkSdk;
  /** The SDK's pre-built UI components for the key; rejects when they cannot be had. */
  loadUiComponents(publishableKey: string): Promise<unknown>;
}
