// Installed before the UI store module creates its instance.
import "../support/mediaQuery";
import { createElement } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AuthBootstrap } from "../../../src/app/AuthBootstrap";
import { startAuthEarly } from "../../../src/app/initAuth";
import { Drawer } from "../../../src/components/Drawer/Drawer";
import { useUIStore } from "../../../src/stores/uiStore";
import { useAuthState, type AuthState } from "../../../src/app/authState";
import { FakeBridge } from "../support/fakeBridge";
import { TEST_KEY, signInThroughSdk, useAuthService, type AuthService } from "../support/authService";
import { byPlaceholder, click, run, settleUntil, shows, type, useLibraryScreen } from "../support/libraryScreen";

const screen = useLibraryScreen();
const service = useAuthService();

let seen: { auth: AuthState } | null = null;
function Probe() {
  seen = { auth: useAuthState() };
  return createElement("p", null, "the application");
}

// The bindings replace the page's fetch with their routing; the shell's plugin sends directly.
const send = globalThis.fetch;

/** The shell's HTTP plugin as the page calls it, sending to the double instead of the service's host. */
function answerHttpFetch(bridge: FakeBridge, api: AuthService["api"]) {
  const pending = new Map<
    number,
    { url: string; method: string; headers: [string, string][]; data: number[] | null }
  >();
  const bodies = new Map<number, number[]>();
  let next = 1;
  bridge.answers.set("plugin:http|fetch", (a) => {
    const rid = next++;
    pending.set(rid, a.clientConfig as never);
    return rid;
  });
  bridge.answers.set("plugin:http|fetch_send", async (a) => {
    const config = pending.get(a.rid as number)!;
    const target = new URL(config.url);
    const response = await send(api.url + target.pathname + target.search, {
      method: config.method,
      headers: config.headers.filter(([name]) => name.toLowerCase() !== "origin"),
      body: config.data ? Uint8Array.from(config.data) : undefined,
    });
    bodies.set(a.rid as number, [...new Uint8Array(await response.arrayBuffer())]);
    return {
      status: response.status,
      statusText: response.statusText,
      url: config.url,
      headers: [...response.headers],
      rid: a.rid,
    };
  });
  bridge.answers.set("plugin:http|fetch_read_body", (a) => bodies.get(a.rid as number));
}

beforeEach(() => {
  vi.stubEnv("CLERK_PUBLISHABLE_KEY", TEST_KEY);
  // The plugin's page module keeps one SDK instance per page: each test is a fresh page.
  vi.resetModules();
});

async function mountBootstrap(...others: ReturnType<typeof createElement>[]) {
  seen = null;
  await screen.mount(createElement(AuthBootstrap, null, createElement(Probe), ...others));
}

/** The native side as it answers once the service does: header commands and HTTP plugin. */
function answerLikeTheShell(bridge: FakeBridge) {
  let header: string | null = null;
  bridge.answers.set("plugin:clerk|initialize", async () => ({
    environment: await (await fetch(`${service.api.url}/v1/environment`)).json(),
    client: null,
    publishableKey: TEST_KEY,
  }));
  bridge.answers.set("plugin:clerk|get_client_authorization_header", () => header);
  bridge.answers.set("plugin:clerk|set_client_authorization_header", (a) => void (header = a.header as string));
  answerHttpFetch(bridge, service.api);
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
  return { header: () => header };
}

const initializeCalls = () => screen.lib.bridge.calls.filter((c) => c.cmd === "plugin:clerk|initialize").length;

describe("AuthBootstrap", () => {
  it("in a plain browser draws the spinner, then the application, sending nothing to a backend", async () => {
    delete window.__TARVIX_BRIDGE__;
    const drawn: string[] = [];
    new MutationObserver(() => drawn.push(screen.container.textContent ?? "")).observe(screen.container, {
      childList: true,
      subtree: true,
    });
    await mountBootstrap();
    await settleUntil(() => shows("the application", "p"));
    expect(drawn[0]).toBe("Initializing Tarvix...");
    expect(shows("Initializing Tarvix...")).toBe(false);
    expect(screen.lib.bridge.calls).toEqual([]);
    expect(seen!.auth).toMatchObject({ loaded: false, userId: null, getToken: null });
  });

  it("when the native side cannot start, logs it and draws the application signed out", async () => {
    await mountBootstrap();
    await settleUntil(() => shows("the application", "p"));
    expect(screen.lib.bridge.calls.map((c) => c.cmd)).toEqual(["plugin:clerk|initialize"]);
    expect(screen.logs.some((l) => l.startsWith("error: Failed to initialize the authentication plugin:"))).toBe(true);
    expect(seen!.auth.userId).toBeNull();
  });

  it("does not repeat a first attempt that failed before it was drawn", async () => {
    const failedToStart = () =>
      screen.logs.some((l) => l.startsWith("error: Failed to initialize the authentication plugin:"));
    startAuthEarly();
    await settleUntil(failedToStart);
    await mountBootstrap();
    await settleUntil(() => shows("the application", "p"));
    expect(initializeCalls()).toBe(1);
    expect(seen!.auth).toMatchObject({ loaded: false, failed: true });
  });

  it("asks the native side to prepare at once, before the plugin's page module has loaded, and only once", async () => {
    answerLikeTheShell(screen.lib.bridge);
    startAuthEarly();
    expect(screen.lib.bridge.calls.map((c) => c.cmd)).toEqual(["plugin:clerk|initialize"]);
    await mountBootstrap();
    await settleUntil(() => seen?.auth.loaded === true);
    expect(initializeCalls()).toBe(1);
  });

  it("inside the shell signs in through the native HTTP client and follows the user and session", async () => {
    const native = answerLikeTheShell(screen.lib.bridge);
    const earlier = service.api.requests.length + 1;
    await mountBootstrap();
    await settleUntil(() => seen?.auth.loaded === true);
    expect(seen!.auth).toMatchObject({ userId: null, sessionId: null, getToken: null });
    const header = native.header();
    expect(header).toMatch(/^Bearer /);
    const fromPage = service.api.requests.slice(earlier);
    expect(fromPage.map((r) => [r.method, r.path, r.query._is_native, r.headers["x-mobile"]])).toEqual([
      ["GET", "/v1/environment", "1", "1"],
      ["GET", "/v1/client", "1", "1"],
    ]);

    // The page's SDK is the one that signs in; every request carries the shared header.
    const ada = service.api.addUser("ada@example.com", { firstName: "Ada", lastName: "Lovelace" });
    const sdk = (window as unknown as { Clerk: AuthService["clerk"] }).Clerk;
    await signInThroughSdk({ ...service, clerk: sdk }, "ada@example.com");
    await settleUntil(() => seen?.auth.userId === ada.id);
    expect(seen!.auth.sessionId).toBe(sdk.session!.id);
    expect(await seen!.auth.getToken!()).toMatch(/^ey/);
    expect(seen!.auth.user).toEqual({ fullName: "Ada Lovelace", imageUrl: "", primaryEmail: "ada@example.com" });
    expect(new Set(service.api.requests.slice(-3).map((r) => r.headers.authorization))).toEqual(new Set([header]));

    await sdk.signOut();
    await settleUntil(() => seen?.auth.userId === null);
    expect(seen!.auth.user).toBeNull();
  });

  it("a service that does not answer keeps nobody waiting; the SDK loads once it answers", async () => {
    answerLikeTheShell(screen.lib.bridge);
    const answering = screen.lib.bridge.answers.get("plugin:clerk|initialize")!;
    let answer = () => undefined as unknown;
    screen.lib.bridge.answers.set(
      "plugin:clerk|initialize",
      (a) => new Promise((r) => (answer = () => r(answering(a)))),
    );
    await mountBootstrap();
    await settleUntil(() => shows("the application", "p"));
    expect(seen!.auth).toMatchObject({ loaded: false, userId: null, failed: false });
    answer();
    await settleUntil(() => seen?.auth.loaded === true);
    expect(initializeCalls()).toBe(1);
  });

  it("after a failed preparation, opening the sign-in screen tries again and signs in", async () => {
    await mountBootstrap(createElement(Drawer));
    await settleUntil(() => shows("the application", "p"));
    expect(seen!.auth).toMatchObject({ loaded: false, failed: true });
    service.api.addUser("ada@example.com");
    answerLikeTheShell(screen.lib.bridge);
    await run(() => useUIStore.getState().openDrawer("auth"));
    await settleUntil(() => seen?.auth.loaded === true);
    expect(initializeCalls()).toBe(2);
    await type(byPlaceholder("you@example.com"), "ada@example.com");
    await click(document.querySelector('button[type="submit"]')!);
    await settleUntil(() => shows("We've sent a code to ada@example.com", "p"));
    await type(byPlaceholder("123456"), service.api.codeFor("ada@example.com")!);
    await click(document.querySelector('button[type="submit"]')!);
    await settleUntil(() => seen?.auth.userId === service.api.user("ada@example.com").id);
  });
});
