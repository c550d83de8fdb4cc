import "../../support/mediaQuery";
import { act } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { CURSOR_BLINK_HALF_MS, CURSOR_HIDDEN_CLASS } from "../../../../src/components/Terminal/cursorBlink";
import { resizePair } from "../../../../src/components/Terminal/resizePair";
import { stepClock } from "../../../../src/components/common/stepClock";
import { TabView } from "../../../../src/components/Terminal/TabView";
import { DARK_PALETTE, LIGHT_PALETTE } from "../../../../src/components/Terminal/terminalOptions";
import type { SessionInfo } from "../../../../src/ipc/types";
import { leaf, type LayoutNode } from "../../../../src/model/paneLayout";
import { useCurrentUser } from "../../../../src/stores/currentUser";
import { useSessionStore, type SessionEntry } from "../../../../src/stores/sessionStore";
import { useWorkspaceStore } from "../../../../src/stores/workspaceStore";
import { useTelemetryStore } from "../../../../src/stores/telemetryStore";
import { useUIStore } from "../../../../src/stores/uiStore";
import { FakeBridge } from "../../support/fakeBridge";
import { FakeRelay } from "../../support/fakeRelay";
import { FakeResizeObserver, FakeTerminal, grid } from "../../support/fakeTerminal";
import { mount, settle, type Mounted } from "../../support/renderFixture";
import { sessionEntry } from "../../../shared/records.mjs";
import { resetStores } from "../../support/syncFixture";
import { showSessions } from "../../support/workspaceState";

vi.mock("@xterm/xterm", async () => ({ Terminal: (await import("../../support/fakeTerminal")).FakeTerminal }));
vi.mock("@xterm/addon-fit", async () => ({ FitAddon: (await import("../../support/fakeTerminal")).FakeFitAddon }));

const FRAME_MS = 40;
let bridge: FakeBridge;
let view: Mounted | null;

function split(id: string, sizes: number[], ...children: LayoutNode[]): LayoutNode {
  return { id, type: "split", direction: "vertical", sizes, children };
}

/** A tab "a" with the layout and the sessions it names, "a" active. */
async function showTab(layout: LayoutNode, entries: SessionEntry[]): Promise<Mounted> {
  showSessions({
    sessions: entries,
    tabs: ["a"],
    tabLayouts: { a: layout },
    activeSessionId: "a",
  });
  view = await mount(TabView, { tabId: "a" });
  await settle();
  return view;
}

const sent = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const terminalOf = (n = 0) => FakeTerminal.made.filter((t) => !t.disposed)[n];

beforeEach(() => {
  resetStores();
  useTelemetryStore.setState({ stats: {}, services: {}, isPolling: {} });
  FakeTerminal.made = [];
  FakeResizeObserver.all = [];
  grid.cols = 80;
  grid.rows = 24;
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  bridge = new FakeBridge().install();
  for (const cmd of ["send_terminal_input", "resize_terminal", "disconnect_ssh"]) bridge.answers.set(cmd, () => null);
  bridge.answers.set("exec_ssh_command", () => {
    throw "Session not found";
  });
  let n = 0;
  bridge.answers.set("connect_ssh", (a): SessionInfo => ({
    ...sessionEntry(`new${++n}`),
    host_id: String(a.hostId),
    status: "connecting",
  }));
  view = null;
});

afterEach(async () => {
  await view?.unmount();
  for (const id of Object.keys(useTelemetryStore.getState().isPolling)) useTelemetryStore.getState().stopPolling(id);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__TARVIX_BRIDGE__;
});

describe("SSH terminal pane", () => {
  it("sends its real grid size once shown and again after each size change", async () => {
    await showTab(leaf("a"), [sessionEntry("a")]);
    const t = terminalOf();
    expect(t.options).toMatchObject({
      fontSize: 13,
      scrollback: 5000,
      drawBoldTextInBrightColors: true,
      theme: DARK_PALETTE,
    });
    FakeResizeObserver.reportAll();
    await settle(FRAME_MS);
    expect(sent("resize_terminal")).toEqual([{ sessionId: "a", cols: 80, rows: 24 }]);
    grid.cols = 120;
    grid.rows = 40;
    FakeResizeObserver.reportAll();
    FakeResizeObserver.reportAll();
    await settle(FRAME_MS);
    expect(sent("resize_terminal")).toEqual([
      { sessionId: "a", cols: 80, rows: 24 },
      { sessionId: "a", cols: 120, rows: 40 },
    ]);
  });

  it("an empty grid sends no size", async () => {
    grid.cols = 0;
    await showTab(leaf("a"), [sessionEntry("a")]);
    FakeResizeObserver.reportAll();
    await settle(FRAME_MS);
    expect(sent("resize_terminal")).toEqual([]);
  });

  it("sends each keystroke at once as UTF-8 byte values, in the order typed", async () => {
    await showTab(leaf("a"), [sessionEntry("a")]);
    // Calls that are not answered yet hold nothing back.
    bridge.answers.set("send_terminal_input", () => new Promise(() => undefined));
    terminalOf().type("é");
    terminalOf().type("l");
    terminalOf().type("s\r");
    expect(sent("send_terminal_input")).toEqual([
      { sessionId: "a", data: [195, 169] },
      { sessionId: "a", data: [108] },
      { sessionId: "a", data: [115, 13] },
    ]);
  });

  it("writes output at once while the terminal is idle and once per frame while it is busy, bytes unchanged; it is taken once processed", async () => {
    await showTab(leaf("a"), [sessionEntry("a")]);
    const taken: string[] = [];
    const deliver = (name: string, data: number[]) =>
      void bridge
        .deliver("ssh-output:a", { session_id: "a", data: Uint8Array.from(data) })
        .then(() => taken.push(name));
    const terminal = terminalOf();
    const written = () => terminal.written.map((w) => [...w]);
    // Idle: what arrives together goes out together, without waiting for a frame.
    await act(async () => {
      deliver("first", [104, 195]);
      deliver("second", [169]);
    });
    expect(written()).toEqual([[104, 195, 169]]);
    expect(taken).toEqual([]);
    // Busy with that write: later output waits for the next frame and goes out in one piece.
    await act(async () => deliver("busy 1", [10]));
    await act(async () => deliver("busy 2", [11]));
    expect(written()).toEqual([[104, 195, 169]]);
    await settle(FRAME_MS);
    expect(written()).toEqual([
      [104, 195, 169],
      [10, 11],
    ]);
    expect(taken).toEqual([]);
    terminal.processWrites();
    await settle();
    expect(taken).toEqual(["first", "second", "busy 1", "busy 2"]);
    // Idle again: at once.
    await act(async () => deliver("idle again", [12]));
    expect(written()).toEqual([[104, 195, 169], [10, 11], [12]]);
    await act(async () => deliver("never written", [65]));
    await view!.unmount();
    view = null;
    await settle();
    expect(written()).toEqual([[104, 195, 169], [10, 11], [12]]);
    expect(taken).toEqual(["first", "second", "busy 1", "busy 2", "idle again", "never written"]);
  });

  it("follows status events; listeners go with the pane", async () => {
    await showTab(leaf("a"), [sessionEntry("a")]);
    await act(async () =>
      bridge.deliver("ssh-status:a", { session_id: "a", status: "disconnected", error: "Connection reset" }),
    );
    expect(useSessionStore.getState().sessions.a).toMatchObject({ status: "disconnected", error: "Connection reset" });
    expect(view!.text()).toContain("Connection Failed");
    expect(view!.text()).toContain("Connection reset");
    await view!.unmount();
    view = null;
    expect(bridge.listenerCount("ssh-output:a") + bridge.listenerCount("ssh-status:a")).toBe(0);
    expect(FakeTerminal.made[0].disposed).toBe(true);
  });

  it("Retry Connection opens a new session of the host in a new tab and leaves the failed pane as it is", async () => {
    await showTab(split("sp", [30, 70], leaf("a"), leaf("b")), [
      sessionEntry("a", { status: "disconnected", error: "Auth failed" }),
      sessionEntry("b"),
    ]);
    const failed = terminalOf(0);
    await view!.click("Retry Connection");
    await settle();
    const s = useWorkspaceStore.getState();
    expect(sent("connect_ssh")).toEqual([{ hostId: "host-a" }]);
    expect(sent("disconnect_ssh")).toEqual([]);
    expect(s.tabs).toEqual(["a", "new1"]);
    expect(s.tabLayouts.a).toEqual(split("sp", [30, 70], leaf("a"), leaf("b")));
    expect(s.tabLayouts.new1).toEqual(leaf("new1"));
    expect(Object.keys(useSessionStore.getState().sessions)).toEqual(["a", "b", "new1"]);
    expect(useSessionStore.getState().sessions.a.error).toBe("Auth failed");
    expect(view!.text()).toContain("Auth failed");
    expect(failed.disposed).toBe(false);
  });

  it("a retry that cannot start leaves the failed pane as it is and opens no tab", async () => {
    await showTab(leaf("a"), [sessionEntry("a", { status: "disconnected", error: "Auth failed" })]);
    bridge.answers.set("connect_ssh", () => {
      throw "Host not found: host-a";
    });
    await view!.click("Retry Connection");
    await settle();
    expect(useWorkspaceStore.getState().tabs).toEqual(["a"]);
    expect(useWorkspaceStore.getState().tabLayouts.a).toEqual(leaf("a"));
    expect(sent("disconnect_ssh")).toEqual([]);
    expect(view!.text()).toContain("Auth failed");
  });

  it("a click or the terminal's focus makes the pane's session active", async () => {
    await showTab(split("sp", [50, 50], leaf("a"), leaf("b")), [sessionEntry("a"), sessionEntry("b")]);
    await act(async () => terminalOf(1).textarea.dispatchEvent(new FocusEvent("focus")));
    expect(useWorkspaceStore.getState().activeSessionId).toBe("b");
    const panes = view!.container.querySelectorAll(".terminal-pane");
    await act(async () => (panes[0] as HTMLElement).click());
    expect(useWorkspaceStore.getState().activeSessionId).toBe("a");
    expect(panes[0].classList.contains("terminal-pane--active")).toBe(true);
  });

  it("switching the theme recolours the open terminal without making a new one", async () => {
    await showTab(leaf("a"), [sessionEntry("a")]);
    await act(async () => void bridge.deliver("ssh-output:a", { session_id: "a", data: Uint8Array.of(65) }));
    await settle(FRAME_MS);
    await act(async () => useUIStore.getState().setTheme("light"));
    expect(FakeTerminal.made).toHaveLength(1);
    expect(terminalOf().options.theme).toEqual(LIGHT_PALETTE);
    expect(terminalOf().written).toHaveLength(1);
    await act(async () => useUIStore.getState().setTheme("dark"));
    expect(terminalOf().options.theme).toEqual(DARK_PALETTE);
  });

  it("the cursor blinks while the terminal has the keyboard, shows at once when it draws, and stays shown without the keyboard", async () => {
    await showTab(leaf("a"), [sessionEntry("a")]);
    const screen = view!.container.querySelector(".terminal-pane__screen")!;
    const hidden = () => screen.classList.contains(CURSOR_HIDDEN_CLASS);
    expect(document.activeElement).toBe(terminalOf().textarea);
    await vi.waitFor(() => expect(hidden()).toBe(true), { timeout: 10 * CURSOR_BLINK_HALF_MS });
    terminalOf().render();
    expect(hidden()).toBe(false);
    await vi.waitFor(() => expect(hidden()).toBe(true), { timeout: 10 * CURSOR_BLINK_HALF_MS });
    await act(async () => terminalOf().textarea.blur());
    expect(hidden()).toBe(false);
    await settle(3 * CURSOR_BLINK_HALF_MS);
    expect(hidden()).toBe(false);
  });

  it("the stepped looks wait for a frame that redraws the screen, never for an echo's frame", async () => {
    await showTab(leaf("a"), [sessionEntry("a")]);
    const frameDrawn = vi.spyOn(stepClock, "frameDrawn");
    try {
      for (const [start, end, steps] of [
        [5, 5, false], // a typed key's echo
        [5, 6, false], // one that wraps onto the next line
        [0, 23, true], // a full-screen program's refresh
      ] as const) {
        frameDrawn.mockClear();
        terminalOf().render(start, end);
        expect(frameDrawn.mock.calls.length > 0, `rows ${start}-${end}`).toBe(steps);
      }
    } finally {
      frameDrawn.mockRestore();
    }
  });

  it("a split and the closing of the new pane keep the first pane's terminal and screen", async () => {
    await showTab(leaf("a"), [sessionEntry("a")]);
    const first = terminalOf();
    await act(async () => void bridge.deliver("ssh-output:a", { session_id: "a", data: Uint8Array.of(65) }));
    await settle(FRAME_MS);
    const pane = view!.container.querySelector(".pane-host")!;
    await act(async () => useSessionStore.getState().splitSession("a", "horizontal", "host-a"));
    await settle();
    expect(FakeTerminal.made).toHaveLength(2);
    expect(first.disposed).toBe(false);
    expect(first.written.map((w) => [...w])).toEqual([[65]]);
    const column = view!.container.querySelector(".split-view--column")!;
    expect(column.querySelectorAll(".terminal-pane")).toHaveLength(2);
    expect(column.contains(pane)).toBe(true);
    expect(sent("disconnect_ssh")).toEqual([]);

    await act(async () => useSessionStore.getState().closePane("new1"));
    await settle();
    expect(FakeTerminal.made).toHaveLength(2);
    expect([first.disposed, FakeTerminal.made[1].disposed]).toEqual([false, true]);
    expect(view!.container.querySelector(".split-view")).toBeNull();
    expect(view!.container.querySelector(".pane-host")).toBe(pane);
  });

  it("the active pane's terminal takes the keyboard, unless an open dialog has it", async () => {
    await showTab(split("sp", [50, 50], leaf("a"), leaf("b")), [sessionEntry("a"), sessionEntry("b")]);
    expect(document.activeElement).toBe(terminalOf(0).textarea);
    await act(async () => useWorkspaceStore.getState().setActiveSession("b"));
    expect(document.activeElement).toBe(terminalOf(1).textarea);
    const dialog = document.createElement("div");
    dialog.setAttribute("role", "dialog");
    const field = dialog.appendChild(document.createElement("input"));
    document.body.append(dialog);
    field.focus();
    await act(async () => useWorkspaceStore.getState().setActiveSession("a"));
    expect(document.activeElement).toBe(field);
    dialog.remove();
  });
});

describe("sharing without a sign-in", () => {
  it("the host is sent to sign in; the guest shows why it cannot join", async () => {
    useCurrentUser.getState().setSignInKnown();
    await showTab(leaf("a"), [sessionEntry("a")]);
    await view!.click("Share Session");
    await settle();
    expect(useUIStore.getState()).toMatchObject({ drawerOpen: true, drawerMode: "auth" });
    expect(view!.button("Stop Sharing")).toBeUndefined();
    await view!.unmount();
    view = await showTab(leaf("shared-XYZ"), [sessionEntry("shared-XYZ", { is_shared: true, share_code: "XYZ" })]);
    await settle();
    expect(view!.text()).toContain("Please sign in to join a live Pair Debugging session");
  });

  it("right after start-up the host waits for the token getter instead of asking to sign in", async () => {
    useUIStore.setState(useUIStore.getInitialState(), true);
    await showTab(leaf("a"), [sessionEntry("a")]);
    const asked: string[] = [];
    await view!.click("Share Session");
    await settle(20);
    expect(useUIStore.getState().drawerOpen).toBe(false);
    await act(async () =>
      useCurrentUser.getState().setGetToken(async () => {
        asked.push("token");
        return null;
      }),
    );
    await settle();
    expect(asked).toEqual(["token"]);
    expect(useUIStore.getState()).toMatchObject({ drawerOpen: true, drawerMode: "auth" });
  });
});

describe("guest pane", () => {
  it("draws its header, sends nothing on size changes and shows the end without a button", async () => {
    await showTab(leaf("shared-ABC"), [sessionEntry("shared-ABC", { is_shared: true, status: "connecting" })]);
    expect(view!.text()).toContain("LIVE PAIR DEBUGGING (GUEST)");
    expect(terminalOf().options.drawBoldTextInBrightColors).toBeUndefined();
    FakeResizeObserver.reportAll();
    await settle(FRAME_MS);
    expect(bridge.calls).toEqual([]);
    await act(async () =>
      useSessionStore.getState().updateStatus("shared-ABC", "disconnected", "Host ended the shared session"),
    );
    expect(view!.text()).toContain("Disconnected");
    expect(view!.text()).toContain("Host ended the shared session");
    expect(view!.container.querySelectorAll("button")).toHaveLength(0);
  });
});

describe("counts no screen can show", () => {
  const relay = new FakeRelay();
  beforeAll(() => relay.start());
  afterAll(() => relay.stop());

  /** Polls until `check` holds; fails with `what` after twenty seconds. */
  async function until(what: string, check: () => boolean): Promise<void> {
    const end = Date.now() + 20000;
    while (!check()) {
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await settle(5);
    }
  }

  // Each pane and its own way in for output: from the backend, or from the host through the relay.
  const panes: [string, () => Promise<(data: number[]) => Promise<void>>][] = [
    [
      "an SSH pane",
      async () => {
        await showTab(leaf("a"), [sessionEntry("a")]);
        return async (data) =>
          act(async () => void bridge.deliver("ssh-output:a", { session_id: "a", data: Uint8Array.from(data) }));
      },
    ],
    [
      "a guest pane",
      async () => {
        vi.stubEnv("CLOUD_API_URL", relay.url);
        useCurrentUser.getState().setGetToken(async () => "tok-1");
        await showTab(leaf("shared-R1"), [sessionEntry("shared-R1", { is_shared: true, share_code: "R1" })]);
        await until("the guest in the room", () => relay.open("guest", "R1").length === 1);
        return async (data) =>
          relay.open("guest", "R1")[0].sendText(JSON.stringify({ event: "ssh-output", payload: { data } }));
      },
    ],
  ];

  it.each(panes)("%s writes a count over the screen as the screen's size", async (_name, mountPane) => {
    const output = await mountPane();
    FakeResizeObserver.reportAll();
    await settle(FRAME_MS);
    await output([..."x\x1b[2147483647L\x1b[2147483647C"].map((c) => c.charCodeAt(0)));
    const written = () => terminalOf().written.flatMap((w) => [...w]);
    await until("output", () => written().length > 0);
    expect(String.fromCharCode(...written())).toBe("x\x1b[24L\x1b[80C");
  });

  it("a guest pane sends what the person types and none of its terminal's answers", async () => {
    await panes[1][1]();
    const guest = relay.open("guest", "R1")[0];
    await act(async () => {
      terminalOf().type("l");
      terminalOf().answer("\x1b[?1;2c");
      terminalOf().answer("\x1b[5;1R");
      terminalOf().type("s\r");
      terminalOf().answer("\x1b[I");
    });
    await until("the typed text at the relay", () => guest.texts.filter((t) => t.includes("guest-input")).length >= 2);
    await settle(50);
    expect(guest.texts.filter((t) => t.includes("guest-input")).map((t) => JSON.parse(t).payload.data)).toEqual([
      "l",
      "s\r",
    ]);
  });
});

describe("dragging a divider", () => {
  it.each([
    ["within both limits", [50, 50], 0, 15, [65, 35]],
    ["a pair of 30 and 20 dragged right by 45", [30, 20, 50], 0, 45, [40, 10, 50]],
    ["far left stops the first child at 10", [40, 60], 0, -80, [10, 90]],
    ["the other children keep their sizes", [20, 30, 50], 1, -5, [20, 25, 55]],
  ])("%s", (_name, atPress, i, delta, expected) => {
    expect(resizePair(atPress, i, delta)).toEqual(expected);
  });

  it("follows the pointer over a covering layer with the terminals ignoring the pointer", async () => {
    await showTab(split("sp", [50, 50], leaf("a"), leaf("b")), [sessionEntry("a"), sessionEntry("b")]);
    const box = view!.container.querySelector(".split-view") as HTMLElement;
    vi.spyOn(box, "getBoundingClientRect").mockReturnValue({ width: 1000, height: 500 } as DOMRect);
    const divider = view!.container.querySelector("[data-testid=split-divider]")!;
    await act(async () => void divider.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, clientX: 500 })));
    const layer = document.querySelector(".split-drag-layer") as HTMLElement;
    expect(layer.style.zIndex).toBe("999999");
    expect(layer.style.cursor).toBe("col-resize");
    const terminals = [...document.querySelectorAll<HTMLElement>(".xterm")];
    expect(terminals.map((t) => t.style.pointerEvents)).toEqual(["none", "none"]);
    await act(async () => void window.dispatchEvent(new MouseEvent("pointermove", { clientX: 700 })));
    expect((useWorkspaceStore.getState().tabLayouts.a as { sizes: number[] }).sizes).toEqual([70, 30]);
    await act(async () => void window.dispatchEvent(new MouseEvent("pointermove", { clientX: 990 })));
    expect((useWorkspaceStore.getState().tabLayouts.a as { sizes: number[] }).sizes).toEqual([90, 10]);
    await act(async () => void window.dispatchEvent(new MouseEvent("pointerup")));
    expect(document.querySelector(".split-drag-layer")).toBeNull();
    expect(terminals.map((t) => t.style.pointerEvents)).toEqual(["", ""]);
    await act(async () => void window.dispatchEvent(new MouseEvent("pointermove", { clientX: 100 })));
    expect((useWorkspaceStore.getState().tabLayouts.a as { sizes: number[] }).sizes).toEqual([90, 10]);
  });

  it.each([
    ["a cancelled pointer", async () => void window.dispatchEvent(new MouseEvent("pointercancel"))],
    ["the split going away", async () => void useWorkspaceStore.setState({ tabLayouts: { a: leaf("a") } })],
  ])("%s ends the drag and takes the covering layer away", async (_name, interrupt) => {
    await showTab(split("sp", [50, 50], leaf("a"), leaf("b")), [sessionEntry("a"), sessionEntry("b")]);
    const divider = view!.container.querySelector("[data-testid=split-divider]")!;
    await act(async () => void divider.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, clientX: 500 })));
    expect(document.querySelector(".split-drag-layer")).not.toBeNull();
    await act(interrupt);
    expect(document.querySelector(".split-drag-layer")).toBeNull();
    expect([...document.querySelectorAll<HTMLElement>(".xterm")].map((t) => t.style.pointerEvents)).not.toContain(
      "none",
    );
  });
});
