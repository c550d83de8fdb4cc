import "../support/mediaQuery";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { joinShare, HOST_ENDED, SIGN_IN_TO_JOIN, type GuestShare } from "../../../src/share/guestShare";
import { createHostShare, type HostShare, type HostShareState } from "../../../src/share/hostShare";
import { CONNECTION_LOST, openShareSocket, type ShareHandlers, type ShareSocket } from "../../../src/share/shareSocket";
import { isConnecting, useSessionStore } from "../../../src/stores/sessionStore";
import { useUIStore } from "../../../src/stores/uiStore";
import { FakeBridge } from "../support/fakeBridge";
import { FakeRelay, type RelayConnection } from "../support/fakeRelay";
import { resetStores } from "../support/syncFixture";

const PING_MS = 40;
const relay = new FakeRelay();
let bridge: FakeBridge;
let opened: { close(): void; dispose?(): void }[];

beforeAll(() => relay.start());
afterAll(() => relay.stop());

beforeEach(() => {
  relay.connections = [];
  relay.refuse = false;
  relay.answerPings = true;
  opened = [];
  resetStores();
  useUIStore.setState(useUIStore.getInitialState(), true);
  bridge = new FakeBridge().install();
  bridge.answers.set("send_terminal_input", () => null);
});

afterEach(() => {
  for (const o of opened) (o.dispose ?? o.close).call(o);
  delete window.__TARVIX_BRIDGE__;
  vi.restoreAllMocks();
});

/** Polls until `check` holds; fails with `what` after twenty seconds. */
async function until(what: string, check: () => boolean): Promise<void> {
  const end = Date.now() + 20000;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 5));
  }
}

/** Pinging timers that were started and not yet stopped. */
function runningTimers(): () => number {
  const running = new Set<unknown>();
  const set = globalThis.setInterval;
  const clear = globalThis.clearInterval;
  vi.spyOn(globalThis, "setInterval").mockImplementation(((fn: () => void, ms?: number) => {
    const id = set(fn, ms);
    running.add(id);
    return id;
  }) as typeof setInterval);
  vi.spyOn(globalThis, "clearInterval").mockImplementation((id) => {
    running.delete(id);
    clear(id);
  });
  return () => running.size;
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const options = { baseUrl: "", pingIntervalMs: PING_MS };
const connection = (role: string) => relay.of(role).slice(-1)[0];

interface Heard {
  opens: number;
  messages: [string, unknown][];
  errors: number;
  closes: string[];
}

function open(code: string, role: "host" | "guest", token = "tok-1"): { socket: ShareSocket; heard: Heard } {
  const heard: Heard = { opens: 0, messages: [], errors: 0, closes: [] };
  const handlers: ShareHandlers = {
    onOpen: () => heard.opens++,
    onMessage: (event, payload) => heard.messages.push([event, payload]),
    onError: () => heard.errors++,
    onClose: (text) => heard.closes.push(text),
  };
  const socket = openShareSocket(code, role, token, handlers, { ...options, baseUrl: relay.url });
  opened.push(socket);
  return { socket, heard };
}

describe("openShareSocket", () => {
  it("logs in with exactly the two subprotocols, under the trimmed upper-cased code", async () => {
    const { heard } = open("  abc234 ", "guest", "session.jwt-token_1");
    await until("open", () => heard.opens === 1);
    expect(connection("guest")).toMatchObject({
      room: "ABC234",
      role: "guest",
      protocols: ["tarvix-auth", "session.jwt-token_1"],
    });
  });

  it("passes frames both ways and drops pongs and frames that are not events", async () => {
    const { socket, heard } = open("ROOM1", "host");
    await until("open", () => heard.opens === 1);
    const relayed = connection("host")!;
    for (const text of [
      "hello",
      '{"event":"pong"}',
      '{"payload":1}',
      '{"event":"guest-input","payload":{"data":"ls"}}',
      '{"event":"x"}',
    ]) {
      relayed.sendText(text);
    }
    await until("messages", () => heard.messages.length === 2);
    expect(heard.messages).toEqual([
      ["guest-input", { data: "ls" }],
      ["x", undefined],
    ]);
    socket.send("ssh-output", { data: [104, 105] });
    socket.send("bare");
    await until("frames at the relay", () => relayed.texts.includes('{"event":"bare"}'));
    expect(relayed.texts.filter((t) => !t.includes("ping"))).toEqual([
      '{"event":"ssh-output","payload":{"data":[104,105]}}',
      '{"event":"bare"}',
    ]);
  });

  it("pings while open and never hands the relay's pongs on", async () => {
    const { heard } = open("ROOM2", "guest");
    await until("open", () => heard.opens === 1);
    const relayed = connection("guest")!;
    await until("three pings", () => relayed.texts.length >= 3);
    expect(new Set(relayed.texts)).toEqual(new Set(['{"event":"ping"}']));
    expect(heard.messages).toEqual([]);
  });

  it("drops frames sent before the socket is open", async () => {
    const { socket, heard } = open("ROOM3", "host");
    socket.send("early");
    await until("open", () => heard.opens === 1);
    socket.send("late");
    await until("late frame", () => connection("host")!.texts.includes('{"event":"late"}'));
    expect(connection("host")!.texts).not.toContain('{"event":"early"}');
  });

  it("reports the relay's close with the fixed text and stops pinging", async () => {
    const timers = runningTimers();
    const { socket, heard } = open("ROOM4", "guest");
    await until("open", () => heard.opens === 1);
    expect(timers()).toBe(1);
    const relayed = connection("guest")!;
    relayed.close(4001);
    await until("close", () => heard.closes.length === 1);
    expect(heard.closes).toEqual([CONNECTION_LOST]);
    expect(timers()).toBe(0);
    const sent = relayed.texts.length;
    socket.send("after");
    await pause(PING_MS * 3);
    expect(relayed.texts.length).toBe(sent);
  });

  it.each([
    ["the page closes it once open", true],
    ["the page closes it while connecting", false],
  ])("reports nothing when %s, and stops pinging", async (_, waitForOpen) => {
    const timers = runningTimers();
    const { socket, heard } = open("ROOM5", "host");
    if (waitForOpen) await until("open", () => heard.opens === 1);
    socket.close();
    if (waitForOpen) await until("relay sees the close", () => connection("host")!.closed);
    await pause(PING_MS * 3);
    expect(timers()).toBe(0);
    expect(heard.closes).toEqual([]);
    expect(heard.messages).toEqual([]);
    expect(connection("host")?.texts ?? []).toEqual([]);
  });

  it.each([
    ["the relay refuses the login", () => void (relay.refuse = true), relay.url],
    ["the base URL is empty", () => {}, ""],
  ])("reports an error and the close when %s", async (_, arrange, baseUrl) => {
    arrange();
    const heard: Heard = { opens: 0, messages: [], errors: 0, closes: [] };
    const socket = openShareSocket(
      "ROOM6",
      "guest",
      "tok",
      {
        onOpen: () => heard.opens++,
        onError: () => heard.errors++,
        onClose: (text) => heard.closes.push(text),
      },
      { baseUrl },
    );
    opened.push(socket);
    await until("close", () => heard.closes.length === 1);
    expect(heard).toMatchObject({ opens: 0, errors: 1, closes: [CONNECTION_LOST] });
  });
});

const tokenOf = (token: string | null) => async () => token;
const inputs = () => bridge.calls.filter((c) => c.cmd === "send_terminal_input").map((c) => c.args);

function host(getToken = tokenOf("host-tok")): { share: HostShare; states: HostShareState[] } {
  const states: HostShareState[] = [];
  const share = createHostShare({
    sessionId: "s1",
    getToken,
    onChange: (s) => states.push(s),
    ...options,
    baseUrl: relay.url,
  });
  opened.push({ close: () => share.dispose() });
  return { share, states };
}

async function sharing(): Promise<{ share: HostShare; states: HostShareState[]; relayed: RelayConnection }> {
  const h = host();
  await h.share.start();
  const code = h.share.state.code!;
  // The first ping shows the page's socket open: frames sent from then on are not dropped.
  await until("host open", () => relay.of("host", code)[0]?.texts.includes('{"event":"ping"}'));
  return { ...h, relayed: relay.of("host", code)[0] };
}

describe("host side", () => {
  it.each([
    ["no token", tokenOf(null)],
    ["an empty token", tokenOf("")],
    ["a failing token getter", () => Promise.reject(new Error("sdk down"))],
  ])("with %s sends the user to sign in and opens nothing", async (_, getToken) => {
    const { share, states } = host(getToken);
    await share.start();
    expect(useUIStore.getState()).toMatchObject({ drawerOpen: true, drawerMode: "auth", drawerData: null });
    expect(share.state).toEqual({ sharing: false, code: null, mode: "view-only" });
    expect(states).toEqual([]);
    await pause(20);
    expect(relay.connections).toEqual([]);
  });

  it("opens a room under a fresh 20-symbol code as host with the session token", async () => {
    const { share } = await sharing();
    const code = share.state.code!;
    expect(code).toMatch(/^[A-HJ-NP-Z2-9]{20}$/);
    expect(share.state.sharing).toBe(true);
    expect(relay.of("host", code)[0].protocols).toEqual(["tarvix-auth", "host-tok"]);
    share.stop();
    await share.start();
    expect(share.state.code).not.toBe(code);
  });

  it("starts every new share in View Only, whatever the last one was left in", async () => {
    const first = await sharing();
    first.share.setMode("full-access");
    first.share.stop();
    await first.share.start();
    const code = first.share.state.code!;
    expect(first.share.state).toMatchObject({ sharing: true, mode: "view-only" });
    await until("host open", () => relay.of("host", code)[0]?.texts.includes('{"event":"ping"}'));
    relay.of("host", code)[0].sendText(JSON.stringify({ event: "guest-input", payload: { data: "id\r" } }));
    await pause(30);
    expect(inputs()).toEqual([]);
  });

  it("forwards output only while sharing", async () => {
    const { share, relayed } = await sharing();
    share.forwardOutput(Uint8Array.of(27, 91, 65));
    await until("output", () => relayed.texts.some((t) => t.includes("ssh-output")));
    share.stop();
    share.forwardOutput(Uint8Array.of(1));
    await until("relay sees the close", () => relayed.closed);
    expect(relayed.texts.filter((t) => t.includes("ssh-output"))).toEqual([
      '{"event":"ssh-output","payload":{"data":[27,91,65]}}',
    ]);
  });

  it("takes guest input only in full access, text as UTF-8 and byte arrays unchanged", async () => {
    const { share, relayed } = await sharing();
    const invoke = vi.spyOn(bridge.api, "invoke");
    const handedOver = () => invoke.mock.calls.map(([, args]) => args?.data);
    const guestInput = (data: unknown) => relayed.sendText(JSON.stringify({ event: "guest-input", payload: { data } }));
    guestInput("rm -rf /\r");
    relayed.sendText(JSON.stringify({ event: "ssh-output", payload: { data: [1] } }));
    await pause(30);
    expect(inputs()).toEqual([]);
    share.setMode("full-access");
    guestInput("é");
    guestInput([3, 0, 255]);
    guestInput("");
    guestInput([300]);
    relayed.sendText(JSON.stringify({ event: "other", payload: { data: "x" } }));
    guestInput("q");
    // Input typed while a call is out follows it in one call: the bytes count, in order. The
    // bytes reach the bridge as a Uint8Array, the form it carries compactly.
    const typed = () => inputs().flatMap((c) => [...(c as { data: Uint8Array }).data]);
    await until("inputs", () => typed().length === 6);
    await pause(20);
    expect(inputs().every((c) => (c as { sessionId: string }).sessionId === "s1")).toBe(true);
    expect(handedOver().every((data) => ArrayBuffer.isView(data))).toBe(true);
    expect(typed()).toEqual([0xc3, 0xa9, 3, 0, 255, 113]);
    share.setMode("view-only");
    guestInput("x");
    await pause(30);
    expect(typed()).toHaveLength(6);
  });

  it("ignores a failing send_terminal_input", async () => {
    bridge.answers.set("send_terminal_input", () => {
      throw "Session not found";
    });
    const { share, relayed } = await sharing();
    share.setMode("full-access");
    relayed.sendText(JSON.stringify({ event: "guest-input", payload: { data: "a" } }));
    await until("input", () => inputs().length === 1);
    expect(share.state.sharing).toBe(true);
  });

  it("stops without an end report and closes the socket", async () => {
    const { share, states, relayed } = await sharing();
    share.setMode("full-access");
    share.stop();
    await until("relay sees the close", () => relayed.closed);
    await pause(20);
    expect(states.map((s) => [s.sharing, s.code !== null, s.mode])).toEqual([
      [true, true, "view-only"],
      [true, true, "full-access"],
      [false, false, "full-access"],
    ]);
  });

  it("leaves the sharing state when the relay closes the socket", async () => {
    const { share, relayed } = await sharing();
    relayed.close(4403);
    await until("left", () => !share.state.sharing);
    expect(share.state.code).toBeNull();
  });

  it("opens no socket when the pane goes while the token is on its way", async () => {
    let give: (t: string) => void = () => {};
    const { share } = host(() => new Promise((r) => (give = r)));
    const started = share.start();
    share.dispose();
    give("late-tok");
    await started;
    await pause(20);
    expect(relay.connections).toEqual([]);
    expect(share.state.sharing).toBe(false);
  });
});

describe("guest side", () => {
  function guest(
    code: string,
    getToken = tokenOf("guest-tok"),
  ): { share: GuestShare; output: Uint8Array[]; id: string } {
    const id = useSessionStore.getState().joinSharedSession(code);
    const output: Uint8Array[] = [];
    const share = joinShare({
      sessionId: id,
      code,
      getToken,
      onOutput: (data) => output.push(data),
      ...options,
      baseUrl: relay.url,
    });
    opened.push(share);
    return { share, output, id };
  }
  const entry = (id: string) => useSessionStore.getState().sessions[id];
  const connecting = (id: string) => isConnecting(entry(id));

  it.each([
    ["no token", tokenOf(null)],
    ["a failing token getter", () => Promise.reject(new Error("sdk down"))],
  ])("with %s asks the user to sign in and opens nothing", async (_, getToken) => {
    const { id } = guest("ROOMG1", getToken);
    await until("status", () => entry(id).status === "disconnected");
    expect(entry(id).error).toBe(SIGN_IN_TO_JOIN);
    expect(connecting(id)).toBe(false);
    expect(relay.connections).toEqual([]);
  });

  it("sees the host's output and types into the host's session in full access", async () => {
    const { share: hostShare } = await sharing();
    hostShare.setMode("full-access");
    const code = hostShare.state.code!;
    const { share, output, id } = guest(code);
    expect(entry(id).status).toBe("connecting");
    await until("connected", () => entry(id).status === "connected");
    expect(connecting(id)).toBe(false);
    expect(relay.of("guest", code)[0].protocols).toEqual(["tarvix-auth", "guest-tok"]);
    hostShare.forwardOutput(Uint8Array.of(104, 105));
    await until("output", () => output.length === 1);
    expect(output).toEqual([Uint8Array.of(104, 105)]);
    share.sendInput("ls -lé\r");
    await until("input", () => inputs().length === 1);
    expect(inputs()[0]).toEqual({ sessionId: "s1", data: [...new TextEncoder().encode("ls -lé\r")] });
  });

  it("shows the host's departure, then the relay's close", async () => {
    const { share: hostShare } = await sharing();
    const code = hostShare.state.code!;
    const { id } = guest(code);
    await until("connected", () => entry(id).status === "connected");
    hostShare.stop();
    await until("host gone", () => entry(id).error === HOST_ENDED);
    expect(entry(id).status).toBe("disconnected");
    relay.of("guest", code)[0].close();
    await until("closed", () => entry(id).error === CONNECTION_LOST);
    expect(entry(id).status).toBe("disconnected");
  });

  it("shows a refused login as the lost connection", async () => {
    relay.refuse = true;
    const { id } = guest("ROOMG2");
    await until("closed", () => entry(id).status === "disconnected");
    expect(entry(id).error).toBe(CONNECTION_LOST);
  });

  it.each([
    ["once connected", true],
    ["while the token is on its way", false],
  ])("reports nothing after the pane goes %s", async (_, waitForOpen) => {
    const { share, id } = guest("ROOMG3");
    if (waitForOpen) await until("connected", () => entry(id).status === "connected");
    const before = { ...entry(id) };
    share.close();
    await pause(40);
    relay.connections.forEach((c) => c.close());
    await pause(20);
    expect(entry(id)).toEqual(before);
    expect(relay.of("guest").length).toBe(waitForOpen ? 1 : 0);
  });
});
