import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ClerkSdk, FapiRequest, FapiResponse, SdkState } from "../../../src/auth/sdk";
import { FakeBridge } from "../support/fakeBridge";

// A stand-in for the service's browser SDK that records what the bindings did to it.
class FakeSdk implements ClerkSdk {
  client: Record<string, unknown> | null = null;
  listeners: ((s: SdkState) => void)[] = [];
  cached: unknown[] = [];
  loads: Record<string, unknown>[] = [];
  before?: (r: FapiRequest) => void | Promise<void>;
  after?: (r: FapiRequest, res?: FapiResponse) => void | Promise<void>;
  addListener(l: (s: SdkState) => void) {
    this.listeners.push(l);
  }
  setCachedResources(r: unknown) {
    this.cached.push(r);
  }
  onBeforeRequest(h: (r: FapiRequest) => void | Promise<void>) {
    this.before = h;
  }
  onAfterResponse(h: (r: FapiRequest, res?: FapiResponse) => void | Promise<void>) {
    this.after = h;
  }
  async loadPrepared(options: Record<string, unknown>) {
    this.loads.push(options);
  }
}

const init = { environment: { env: 1 }, client: { id: "client_1" }, publishableKey: "pk_test_x" };

// The bindings keep per-page state: every test gets a fresh module and a fresh page.
async function freshBindings(setup: (b: FakeBridge) => void = () => undefined) {
  vi.resetModules();
  const bridge = new FakeBridge().install();
  bridge.answers.set("plugin:clerk|initialize", () => init);
  bridge.answers.set("plugin:clerk|get_client_authorization_header", () => "Bearer abc");
  bridge.answers.set("plugin:clerk|set_client_authorization_header", () => null);
  setup(bridge);
  const sdks: FakeSdk[] = [];
  const mod = await import("../../../src/auth/index");
  let ui: Promise<unknown> = Promise.resolve({ components: true });
  mod.useClerkSdk({
    create: (key) => {
      expect(key).toBe("pk_test_x");
      const s = new FakeSdk();
      sdks.push(s);
      return s;
    },
    loadUiComponents: () => ui,
  });
  return { mod, bridge, sdks, failUi: () => (ui = Promise.reject(new Error("offline"))) };
}

const silent = () => ({ debug: vi.fn(), info: vi.fn(), warn: vi.fn(), error: vi.fn() });
const request = (): FapiRequest => ({ url: new URL("https://clerk.example/v1/client"), headers: new Headers() });

beforeEach(() => {
  vi.restoreAllMocks();
});

describe("initClerk", () => {
  it("prepares the SDK once and loads it on every call", async () => {
    const { mod, bridge, sdks } = await freshBindings();
    const originalFetch = window.fetch;
    const first = await mod.initClerk({ appearance: "dark" }, mod.noopLogger());
    const second = await mod.initClerk();
    expect(second).toBe(first);
    expect(sdks).toHaveLength(1);
    expect(sdks[0].listeners).toHaveLength(1);
    expect(bridge.listenerCount("plugin-clerk-auth-cb")).toBe(1);
    expect(window.fetch).not.toBe(originalFetch);
    expect(bridge.calls.filter((c) => c.cmd === "plugin:clerk|initialize")).toHaveLength(2);
    expect(sdks[0].cached).toEqual([
      { environment: init.environment, client: init.client },
      { environment: init.environment, client: init.client },
    ]);
    expect(sdks[0].loads[0]).toEqual({
      appearance: "dark",
      sdkMetadata: { name: mod.BINDINGS_NAME, version: "0.1.1" },
      standardBrowser: false,
      ui: { components: true },
    });
  });

  it("fails with initialize's error and keeps the routing", async () => {
    const { mod, sdks } = await freshBindings((b) =>
      b.answers.set("plugin:clerk|initialize", () => {
        throw "Clerk: Missing publishable_key";
      }),
    );
    const before = window.fetch;
    await expect(mod.initClerk()).rejects.toBe("Clerk: Missing publishable_key");
    expect(sdks).toHaveLength(0);
    expect(window.fetch).not.toBe(before);
  });

  it("goes on without UI components when they cannot be loaded", async () => {
    const { mod, sdks, failUi } = await freshBindings();
    failUi();
    const log = silent();
    await mod.initClerk({}, log);
    expect(log.warn).toHaveBeenCalledWith(
      { error: expect.any(Error) },
      "Plugin:clerk: Failed to load Clerk UI components from CDN. Pre-built UI components (SignIn, UserButton, etc.) will not be available.",
    );
    expect(sdks[0].loads[0]).not.toHaveProperty("ui");
  });
});

describe("request and response hooks", () => {
  it("marks each request, without cookies, with the native header", async () => {
    const { mod, sdks } = await freshBindings();
    await mod.initClerk({}, mod.noopLogger());
    const r = request();
    await sdks[0].before!(r);
    expect(r.credentials).toBe("omit");
    expect(r.url.searchParams.get("_is_native")).toBe("1");
    expect(Object.fromEntries(r.headers)).toEqual({
      authorization: "Bearer abc",
      "x-mobile": "1",
      "x-no-origin": "1",
      "x-native-fetch": "1",
    });
  });

  it("sends an empty authorization while the native side has none", async () => {
    const { mod, sdks } = await freshBindings((b) =>
      b.answers.set("plugin:clerk|get_client_authorization_header", () => null),
    );
    await mod.initClerk({}, mod.noopLogger());
    const r = request();
    await sdks[0].before!(r);
    expect(r.headers.has("authorization")).toBe(true);
    expect(r.headers.get("authorization")).toBe("");
  });

  it("stores a response's header, and only when there is one", async () => {
    const { mod, bridge, sdks } = await freshBindings();
    const log = silent();
    await mod.initClerk({}, log);
    const store = () => bridge.calls.filter((c) => c.cmd === "plugin:clerk|set_client_authorization_header");
    await sdks[0].after!(request(), { headers: new Headers() });
    expect(store()).toHaveLength(0);
    await sdks[0].after!(request(), { headers: new Headers({ authorization: "Bearer new" }) });
    expect(store()).toEqual([{ cmd: "plugin:clerk|set_client_authorization_header", args: { header: "Bearer new" } }]);
    await sdks[0].after!(request(), undefined);
    expect(log.warn).toHaveBeenCalledWith({}, "No response in Fapi call");
  });

  it("tells the console when the native API is disabled, even with the silent logger", async () => {
    const { mod, sdks } = await freshBindings();
    await mod.initClerk({}, mod.noopLogger());
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await sdks[0].after!(request(), { headers: new Headers(), payload: { errors: [{ code: "native_api_disabled" }] } });
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0][0]).toBe("The Native API is disabled for this instance.\n");
    expect(error.mock.calls[0][1]).toBe("Go to Clerk Dashboard > Configure > Native applications to enable it.\n");
  });
});

describe("auth events", () => {
  it("emits the converted state with the window label and drops its own echo", async () => {
    const { mod, bridge, sdks } = await freshBindings();
    const log = silent();
    await mod.initClerk({}, log);
    sdks[0].listeners[0]({ client: { id: "client_1", sessions: [] }, session: null, user: null, organization: null });
    await vi.waitFor(() => expect(bridge.emitted).toHaveLength(1));
    const sent = bridge.emitted[0];
    expect(sent.event).toBe("plugin-clerk-auth-cb");
    expect(sent.payload).toMatchObject({
      source: "main",
      payload: { client: { object: "client", id: "client_1" }, session: null, user: null, organization: null },
    });
    expect(log.debug).toHaveBeenCalledWith(expect.anything(), "Plugin:clerk: emitting auth event");
    // The fake bridge delivers the page's own emission back, as the shell does.
    expect(log.debug).not.toHaveBeenCalledWith(expect.anything(), "Plugin:clerk: received auth event");
  });

  it("notes native events whose client differs from the SDK's", async () => {
    const { mod, bridge, sdks } = await freshBindings();
    const log = silent();
    await mod.initClerk({}, log);
    sdks[0].client = { id: "client_1", lastActiveSessionId: "s1", sessions: [{ id: "s2" }, { id: "s1" }] };
    const same = { id: "client_1", last_active_session_id: "s1", sessions: [{ id: "s1" }, { id: "s2" }] };
    bridge.deliver("plugin-clerk-auth-cb", { source: "native", payload: { client: same } });
    expect(log.debug).toHaveBeenCalledWith(expect.anything(), "Plugin:clerk: received auth event");
    expect(log.debug).not.toHaveBeenCalledWith({}, "Plugin:clerk: refreshing session");
    bridge.deliver("plugin-clerk-auth-cb", { source: "native", payload: { client: { ...same, sessions: [] } } });
    expect(log.debug).toHaveBeenCalledWith({}, "Plugin:clerk: refreshing session");
    expect(bridge.emitted).toHaveLength(0);
  });

  it("reports a failed emission to the error logger", async () => {
    const { mod, bridge, sdks } = await freshBindings();
    const log = silent();
    await mod.initClerk({}, log);
    bridge.api.emit = async () => {
      throw "bridge gone";
    };
    sdks[0].listeners[0]({ client: null });
    await vi.waitFor(() =>
      expect(log.error).toHaveBeenCalledWith(
        { error: new Error("bridge gone") },
        "Plugin:clerk: failed to emit auth event",
      ),
    );
  });
});

describe("loggers", () => {
  it("console logger writes error fields after the message; failures become errors", async () => {
    const { consoleLogger, toError } = await import("../../../src/auth/logger");
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const boom = new Error("boom");
    consoleLogger().error({ error: boom, step: 3 }, "failed");
    expect(error).toHaveBeenCalledWith("failed", boom, { step: 3 });
    expect(toError(boom)).toBe(boom);
    expect(toError("text").message).toBe("text");
    expect(toError({ code: 7 }).message).toBe('{"code":7}');
  });
});
