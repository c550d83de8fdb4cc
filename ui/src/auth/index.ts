// The page half of the authentication plugin: prepares the SDK from the native plugin's
// state, sends the SDK's requests through the native HTTP client with the shared
// authorization header, and bridges auth state through "plugin-clerk-auth-cb".
import { currentWindowLabel, type ShellEvent } from "../ipc/bridge";
import { type BridgeEventName, emitEvent, listenTo } from "../ipc/events";
import { PluginClient } from "../ipc/PluginClient";
import type { ClerkAuthEvent, ClerkInitializeResult } from "../ipc/types";
import * as convert from "./convert";
import { consoleLogger, type Logger, noopLogger, toError } from "./logger";
import { ROUTING_MARKER, routedFetch } from "./routing";
import { bundledClerk } from "./nativeClerk";
import type { ClerkSdk, ClerkSdkProvider, Resource } from "./sdk";

export { consoleLogger, noopLogger };
export type { Logger };

export const AUTH_EVENT = "plugin-clerk-auth-cb" satisfies BridgeEventName;
export const BINDINGS_NAME = "tarvix-clerk-bindings";
export const BINDINGS_VERSION = "0.1.1";
export const KEY_MISMATCH = "Plugin:clerk: the page's publishable key differs from the native plugin's";
const DASHBOARD_NATIVE_APPS = "https://dashboard.clerk.com/last-active?path=native-applications";

// Module state: created when the module loads, once per page.
let logger: Logger = consoleLogger();
let sdk: ClerkSdk | null = null;
let routing = false;
let provider: ClerkSdkProvider = bundledClerk;
const windowLabel = currentWindowLabel();

/** Replaces the bundled SDK (tests hand in their own). */
export function useClerkSdk(next: ClerkSdkProvider): void {
  provider = next;
}

function installRouting(): void {
  if (routing) return;
  window.fetch = routedFetch(window.fetch.bind(window));
  routing = true;
}

function sortedSessionIds(sessions: Array<{ id?: unknown }> | null | undefined): unknown[] {
  return (sessions ?? []).map((s) => s.id).sort();
}

/** True when the SDK's client and the event's client name different states. */
export function clientsDiffer(mine: Resource | null | undefined, theirs: Resource | null | undefined) {
  if (!mine) return true;
  if (mine.id !== theirs?.id) return true;
  if (mine.lastActiveSessionId !== theirs?.last_active_session_id) return true;
  const a = sortedSessionIds(mine.sessions);
  const b = sortedSessionIds(theirs?.sessions);
  return a.length !== b.length || a.some((id, i) => id !== b[i]);
}

function onNativeEvent(event: ShellEvent<ClerkAuthEvent>): void {
  const authEvent = event.payload;
  if (authEvent?.source === windowLabel) return;
  logger.debug({ event: convert.withoutTokens(authEvent) }, "Plugin:clerk: received auth event");
  if (clientsDiffer(sdk?.client, authEvent?.payload?.client as Resource | undefined)) {
    logger.debug({}, "Plugin:clerk: refreshing session");
  }
}

function emitState(state: Parameters<Parameters<ClerkSdk["addListener"]>[0]>[0]): void {
  const payload = {
    client: convert.client(state.client),
    session: convert.session(state.session),
    user: convert.user(state.user),
    organization: convert.organization(state.organization),
  };
  logger.debug({ payload: convert.withoutTokens(payload) }, "Plugin:clerk: emitting auth event");
  // Sent as it is: the backend drops an event without a client or a source.
  const event = { source: windowLabel, payload } as ClerkAuthEvent;
  emitEvent(AUTH_EVENT, event).catch((error) =>
    logger.error({ error: toError(error) }, "Plugin:clerk: failed to emit auth event"),
  );
}

function registerHooks(instance: ClerkSdk): void {
  instance.onBeforeRequest(async (request) => {
    request.credentials = "omit";
    request.url.searchParams.append("_is_native", "1");
    const header = await PluginClient.clerkGetClientAuthorizationHeader();
    request.headers.set("authorization", header ?? "");
    request.headers.set("x-mobile", "1");
    request.headers.set("x-no-origin", "1");
    request.headers.set(ROUTING_MARKER, "1");
  });
  instance.onAfterResponse(async (_request, response) => {
    if (!response) {
      logger.warn({}, "No response in Fapi call");
      return;
    }
    const header = response.headers.get("authorization");
    if (header) await PluginClient.clerkSetClientAuthorizationHeader(header);
    if (response.payload?.errors?.[0]?.code === "native_api_disabled") {
      console.error(
        "The Native API is disabled for this instance.\n",
        "Go to Clerk Dashboard > Configure > Native applications to enable it.\n",
        `Or, navigate here: ${DASHBOARD_NATIVE_APPS}`,
      );
    }
  });
}

/** The page's SDK instance, made once per page for the publishable key, with the native
 *  event handler and the state listener in place; `initClerk` loads it. */
export async function createClerk(publishableKey: string): Promise<ClerkSdk> {
  if (sdk) return sdk;
  const instance = provider.create(publishableKey);
  sdk = instance;
  await listenTo(AUTH_EVENT, onNativeEvent);
  instance.addListener(emitState);
  return instance;
}

/** Prepares the SDK from the native plugin's state and loads it; may be called again after
 *  a failure. An instance made earlier by `createClerk` is the one prepared. `initialized` is
 *  the answer of a "plugin:clerk|initialize" that the caller sent for this call already (so
 *  that the native side prepares while this module loads); without it the call is sent here. */
export async function initClerk(
  options: Record<string, unknown> = {},
  withLogger?: Logger,
  initialized?: Promise<ClerkInitializeResult>,
) {
  installRouting();
  if (withLogger) logger = withLogger;
  const init = await (initialized ?? PluginClient.clerkInitialize());
  const instance = await createClerk(init.publishableKey);
  if (instance.publishableKey && instance.publishableKey !== init.publishableKey) {
    throw new Error(KEY_MISMATCH);
  }
  instance.setCachedResources({ environment: init.environment, client: init.client });
  let ui: unknown;
  try {
    ui = await provider.loadUiComponents(init.publishableKey);
  } catch (error) {
    logger.warn(
      { error: toError(error) },
      "Plugin:clerk: Failed to load Clerk UI components from CDN. Pre-built UI components (SignIn, UserButton, etc.) will not be available.",
    );
  }
  registerHooks(instance);
  await instance.loadPrepared({
    ...options,
    sdkMetadata: { name: BINDINGS_NAME, version: BINDINGS_VERSION },
    standardBrowser: false,
    ...(ui !== undefined ? { ui } : {}),
  });
  return instance;
}
