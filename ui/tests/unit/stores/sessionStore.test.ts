import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SessionInfo } from "../../../src/ipc/types";
import { useHostStore } from "../../../src/stores/hostStore";
import { sessionsOf, type LayoutNode } from "../../../src/model/paneLayout";
import { subscribeSession } from "../../../src/ipc/sessionEvents";
import { useDialogStore } from "../../../src/stores/dialogStore";
import { isConnecting, useSessionStore } from "../../../src/stores/sessionStore";
import { useWorkspaceStore } from "../../../src/stores/workspaceStore";
import { FakeBridge } from "../support/fakeBridge";
import { group, host } from "../../shared/records.mjs";
import { resetStores } from "../support/syncFixture";

const T1 = "2024-05-01T10:00:00.000Z";
const store = () => useSessionStore.getState();
const workspace = () => useWorkspaceStore.getState();
const connectingIds = () => Object.keys(store().sessions).filter((id) => isConnecting(store().sessions[id]));
let bridge: FakeBridge;
let errors: string[];

/** The layout in a compact form: a leaf is its session, a split [sizes, ...children]. */
function shape(node: LayoutNode | undefined): unknown {
  if (!node) return undefined;
  return node.type === "leaf" ? node.sessionId : [node.sizes, ...node.children.map(shape)];
}

beforeEach(() => {
  resetStores();
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...a) => void errors.push(a.map(String).join(" ")));
  bridge = new FakeBridge().install();
  let n = 0;
  bridge.answers.set("connect_ssh", (a): SessionInfo => {
    if (a.hostId === "missing") throw `Host not found: ${a.hostId}`;
    return {
      id: `s${++n}`,
      host_id: String(a.hostId),
      hostname: "h.test",
      name: "h",
      status: "connecting",
      require_biometrics: false,
      tunnel_type: "none",
    };
  });
  bridge.answers.set("disconnect_ssh", (a) => {
    if (String(a.sessionId).startsWith("shared-")) throw "Session not found";
    return null;
  });
  useHostStore.setState({
    tree: [
      {
        group: group("g1", T1),
        children: [],
        hosts: [host("h1", T1), host("bio", T1, { name: "Vault", require_biometrics: true })],
      },
    ],
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  delete window.__TARVIX_BRIDGE__;
});

const connectThree = async () => {
  for (let i = 0; i < 3; i++) await store().connect("h1");
};
const disconnects = () => bridge.calls.filter((c) => c.cmd === "disconnect_ssh").map((c) => c.args.sessionId);

describe("tabs", () => {
  it("connecting three hosts gives three tabs in order, the last active and connecting", async () => {
    bridge.answers.set(
      "connect_ssh",
      (() => {
        let n = 0;
        return (): SessionInfo => ({
          id: `s${++n}`,
          host_id: "h1",
          hostname: "h",
          name: "h",
          status: "connecting",
          require_biometrics: false,
          tunnel_type: "none",
        });
      })(),
    );
    await connectThree();
    expect(workspace().tabs).toEqual(["s1", "s2", "s3"]);
    expect(Object.keys(store().sessions)).toEqual(["s1", "s2", "s3"]);
    expect(workspace().activeSessionId).toBe("s3");
    expect(connectingIds()).toEqual(["s1", "s2", "s3"]);
    expect(store().sessions.s1.error).toBeNull();
    expect(shape(workspace().tabLayouts.s2)).toBe("s2");
  });

  it("disconnecting the active last tab activates the second tab's first session", async () => {
    await connectThree();
    await store().splitSession("s2", "horizontal", "h1"); // s4 beside s2
    workspace().setActiveSession("s3");
    await store().disconnect("s3");
    expect(workspace().tabs).toEqual(["s1", "s2"]);
    expect(workspace().activeSessionId).toBe("s2");
  });

  it("disconnecting a tab with a split disconnects every session, left to right, then removes it", async () => {
    await store().connect("h1");
    await store().splitSession("s1", "horizontal", "h1");
    await store().splitSession("s1", "vertical", "h1");
    expect(sessionsOf(workspace().tabLayouts.s1)).toEqual(["s1", "s3", "s2"]);
    await store().disconnect("s1");
    expect(disconnects()).toEqual(["s1", "s3", "s2"]);
    expect(workspace()).toMatchObject({ tabs: [], tabLayouts: {}, activeSessionId: null });
    expect(store().sessions).toEqual({});
  });

  it("disconnect ignores backend failures; a tab without a layout sends just its id", async () => {
    store().joinSharedSession("ABC");
    useWorkspaceStore.setState({ tabLayouts: {} });
    await store().disconnect("shared-ABC");
    expect(disconnects()).toEqual(["shared-ABC"]);
    expect(store().sessions).toEqual({});
  });

  it("disconnecting an inactive tab keeps the active session", async () => {
    await connectThree();
    await store().disconnect("s1");
    expect(workspace().activeSessionId).toBe("s3");
  });

  it.each([
    ["A", "C", ["B", "C", "A"]],
    ["C", "A", ["C", "A", "B"]],
    ["B", "C", ["A", "C", "B"]],
    ["A", "A", ["A", "B", "C"]],
    ["A", "X", ["A", "B", "C"]],
  ])("moving %s onto %s gives %j", (from, to, tabs) => {
    useWorkspaceStore.setState({ tabs: ["A", "B", "C"] });
    workspace().reorderTabs(from, to);
    expect(workspace().tabs).toEqual(tabs);
  });
});

describe("panes", () => {
  it("splitting a then b nests the splits, the newest session active", async () => {
    await store().connect("h1");
    await store().splitSession("s1", "horizontal", "h1");
    await store().splitSession("s2", "horizontal", "h1");
    expect(shape(workspace().tabLayouts.s1)).toEqual([[50, 50], "s1", [[50, 50], "s2", "s3"]]);
    expect(workspace().activeSessionId).toBe("s3");
    expect(workspace().tabs).toEqual(["s1"]);
    expect(connectingIds()).toEqual(["s1", "s2", "s3"]);
  });

  it("the store never changes a stored tree in place", async () => {
    await store().connect("h1");
    const before = workspace().tabLayouts.s1;
    await store().splitSession("s1", "horizontal", "h1");
    expect(shape(before)).toBe("s1");
    const split = workspace().tabLayouts.s1;
    workspace().updateNodeSizes("s1", split.id, [20, 80]);
    expect(shape(split)).toEqual([[50, 50], "s1", "s2"]);
    expect(shape(workspace().tabLayouts.s1)).toEqual([[20, 80], "s1", "s2"]);
  });

  it("updateNodeSizes ignores an unknown node or tab", async () => {
    await store().connect("h1");
    const layouts = workspace().tabLayouts;
    workspace().updateNodeSizes("s1", "split-none", [1, 99]);
    workspace().updateNodeSizes("nope", "x", [1, 99]);
    expect(workspace().tabLayouts).toBe(layouts);
  });

  it("closing pane b of split(a, split(b, c)) leaves split(a, c) and resets resized splits", async () => {
    await store().connect("h1");
    await store().splitSession("s1", "horizontal", "h1");
    await store().splitSession("s2", "horizontal", "h1");
    workspace().updateNodeSizes("s1", workspace().tabLayouts.s1.id, [30, 70]);
    workspace().setActiveSession("s2");
    await store().closePane("s2");
    expect(disconnects()).toEqual(["s2"]);
    expect(shape(workspace().tabLayouts.s1)).toEqual([[50, 50], "s1", "s3"]);
    expect(workspace().activeSessionId).toBe("s1");
    expect(Object.keys(store().sessions)).toEqual(["s1", "s3"]);
  });

  it("closing the only pane of the active tab removes it and activates the last tab", async () => {
    await connectThree();
    workspace().setActiveSession("s2");
    await store().closePane("s2");
    expect(workspace().tabs).toEqual(["s1", "s3"]);
    expect(workspace().tabLayouts.s2).toBeUndefined();
    expect(workspace().activeSessionId).toBe("s3");
    await store().closePane("s3");
    await store().closePane("s1");
    expect(workspace().activeSessionId).toBeNull();
  });

  it("closing the tab's first pane keeps the tab and its layout under the tab id", async () => {
    await store().connect("h1");
    await store().splitSession("s1", "horizontal", "h1");
    workspace().setActiveSession("s1");
    await store().closePane("s1");
    expect(workspace().tabs).toEqual(["s1"]);
    expect(shape(workspace().tabLayouts.s1)).toBe("s2");
    expect(workspace().activeSessionId).toBe("s2");
  });

  it.each([
    ["closePane", (id: string) => store().closePane(id)],
    ["removeSession", async (id: string) => store().removeSession(id)],
  ])("%s of the active tab's only pane activates a session that still exists", async (_name, close) => {
    // Tab s1 lost its first pane (s1) and now shows s2; tab s3 is active.
    await store().connect("h1");
    await store().splitSession("s1", "horizontal", "h1");
    await store().closePane("s1");
    await store().connect("h1");
    expect(workspace().tabs).toEqual(["s1", "s3"]);
    await close("s3");
    expect(workspace().activeSessionId).toBe("s2");
    expect(store().sessions[workspace().activeSessionId!]).toBeDefined();
  });

  it("removeSession changes the state like closePane without the backend; a session in no tab just leaves", async () => {
    await store().connect("h1");
    useSessionStore.setState({ sessions: { ...store().sessions, loose: store().sessions.s1 } });
    store().removeSession("loose");
    store().removeSession("s1");
    expect(disconnects()).toEqual([]);
    expect(store().sessions).toEqual({});
    expect(workspace()).toMatchObject({ tabs: [], activeSessionId: null });
  });

  it("a split of a session in no tab stores the new session, active, shown nowhere", async () => {
    await store().splitSession("ghost", "horizontal", "h1");
    expect(Object.keys(store().sessions)).toEqual(["s1"]);
    expect(workspace().activeSessionId).toBe("s1");
    expect(workspace().tabLayouts).toEqual({});
  });
});

describe("status and failures", () => {
  it.each([
    ["disconnected", "Connection reset", false, "Connection reset"],
    ["connected", undefined, false, null],
    ["connecting", undefined, true, null],
  ] as const)("status %s with error %j", async (status, error, stillConnecting, stored) => {
    store().joinSharedSession("X");
    store().updateStatus("shared-X", status, error);
    expect(store().sessions["shared-X"]).toMatchObject({ status, error: stored });
    expect(isConnecting(store().sessions["shared-X"])).toBe(stillConnecting);
  });

  it("a status for an unknown session stores nothing", () => {
    store().updateStatus("gone", "disconnected");
    expect(store().sessions).toEqual({});
  });

  it("joining QWERTY gives shared-QWERTY, its own tab, active, and no backend call", () => {
    expect(store().joinSharedSession("QWERTY")).toBe("shared-QWERTY");
    expect(store().sessions["shared-QWERTY"]).toEqual({
      id: "shared-QWERTY",
      host_id: "shared",
      hostname: "Session: QWERTY",
      name: "Shared [QWERTY]",
      status: "connecting",
      require_biometrics: false,
      tunnel_type: "none",
      error: null,
      is_shared: true,
      share_code: "QWERTY",
      share_role: "guest",
    });
    expect(workspace()).toMatchObject({ tabs: ["shared-QWERTY"], activeSessionId: "shared-QWERTY" });
    expect(bridge.calls).toEqual([]);
  });

  it("a failing connect is logged, shown in the window and fails with the backend's text; the store is unchanged", async () => {
    await expect(store().connect("missing")).rejects.toBe("Host not found: missing");
    expect(errors).toEqual(["Failed to connect: Host not found: missing"]);
    expect(useDialogStore.getState().notice).toBe("Could not connect: Host not found: missing");
    expect(workspace().tabs).toEqual([]);
  });

  it("a failing split is logged, shown in the window and swallowed", async () => {
    await store().connect("h1");
    await expect(store().splitSession("s1", "horizontal", "missing")).resolves.toBeUndefined();
    expect(errors).toEqual(["Failed to split session: Host not found: missing"]);
    expect(useDialogStore.getState().notice).toBe("Could not connect: Host not found: missing");
    expect(shape(workspace().tabLayouts.s1)).toBe("s1");
  });

  it("joining a code whose tab is open selects that tab instead of adding another", async () => {
    store().joinSharedSession("ABC");
    await store().connect("h1");
    expect(store().joinSharedSession("ABC")).toBe("shared-ABC");
    expect(workspace()).toMatchObject({ tabs: ["shared-ABC", "s1"], activeSessionId: "shared-ABC" });
  });
});

describe("session events", () => {
  type Seen = string[];
  const take = (id: string, seen: Seen) =>
    subscribeSession(id, {
      onOutput: (data) => void seen.push(`output ${String.fromCharCode(...data)}`),
      onStatus: (e) => void seen.push(`status ${e.status}`),
    });

  it("what a session sends after connect_ssh answers, before its pane listens, reaches the pane in order", async () => {
    bridge.answers.set("connect_ssh", async (a): Promise<SessionInfo> => ({
      id: "early",
      host_id: String(a.hostId),
      hostname: "h",
      name: "h",
      status: "connecting",
      require_biometrics: false,
      tunnel_type: "none",
    }));
    await store().connect("h1");
    void bridge.deliver("ssh-status:early", { session_id: "early", status: "connecting", error: null });
    void bridge.deliver("ssh-output:early", { session_id: "early", data: Uint8Array.of(66) });
    void bridge.deliver("ssh-status:early", { session_id: "early", status: "connected", error: null });
    void bridge.deliver("ssh-output:someone-else", { session_id: "someone-else", data: Uint8Array.of(88) });
    let outputTaken = false;
    void bridge
      .deliver("ssh-output:early", { session_id: "early", data: Uint8Array.of(67) })
      .then(() => (outputTaken = true));
    await Promise.resolve();
    expect(outputTaken).toBe(false);
    const seen: Seen = [];
    const stop = take("early", seen);
    await new Promise((r) => setTimeout(r, 0));
    expect(seen).toEqual(["status connecting", "output B", "status connected", "output C"]);
    expect(outputTaken).toBe(true);
    stop();
  });

  it("events of a session that no connection asked for are not kept", async () => {
    await bridge.deliver("ssh-output:stray", { session_id: "stray", data: Uint8Array.of(65) });
    const seen: Seen = [];
    take("stray", seen)();
    expect(seen).toEqual([]);
  });

  it("a closed session's held output counts as taken", async () => {
    await store().connect("h1");
    let taken = false;
    void bridge.deliver("ssh-output:s1", { session_id: "s1", data: Uint8Array.of(65) }).then(() => (taken = true));
    await Promise.resolve();
    expect(taken).toBe(false);
    await store().closePane("s1");
    await new Promise((r) => setTimeout(r, 0));
    expect(taken).toBe(true);
  });
});

describe("biometric gate", () => {
  const reasons = () =>
    bridge.calls.filter((c) => c.cmd === "authenticate_biometrics_desktop").map((c) => c.args.reason);

  it("hosts without the flag, and unknown hosts, pass without a check", async () => {
    await store().connect("h1");
    await store().connect("not-in-tree");
    expect(reasons()).toEqual([]);
  });

  it.each([
    ["true passes", () => true, null],
    ["false fails", () => false, "Biometric authentication cancelled or failed."],
    [
      "the backend's text",
      () => {
        throw "Desktop biometric authentication is only supported on macOS.";
      },
      "Desktop biometric authentication is only supported on macOS.",
    ],
    [
      "an error's message",
      () => {
        throw new Error("no sensor");
      },
      "no sensor",
    ],
    [
      "an error without text",
      () => {
        throw {};
      },
      "Biometric authentication cancelled or failed.",
    ],
  ])("desktop check: %s", async (_n, answer, failure) => {
    bridge.answers.set("authenticate_biometrics_desktop", answer);
    const result = store().connect("bio");
    if (failure === null) {
      await expect(result).resolves.toBe("s1");
    } else {
      await expect(result).rejects.toThrow(failure);
      expect(bridge.calls.map((c) => c.cmd)).not.toContain("connect_ssh");
    }
    expect(reasons()).toEqual(["Unlock connection to Vault"]);
  });

  it("a split to a host that requires biometrics runs the gate too", async () => {
    bridge.answers.set("authenticate_biometrics_desktop", () => false);
    await store().connect("h1");
    await store().splitSession("s1", "horizontal", "bio");
    expect(errors).toEqual(["Failed to split session: Error: Biometric authentication cancelled or failed."]);
    expect(reasons()).toEqual(["Unlock connection to Vault"]);
  });

  it.each(["Mozilla/5.0 (Linux; Android 14)", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)", "something IPAD"])(
    "a mobile user agent (%s) asks the mobile plugin instead",
    async (agent) => {
      vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
      bridge.answers.set("plugin:biometric|authenticate", () => {
        throw "User cancelled";
      });
      await expect(store().connect("bio")).rejects.toThrow("Biometric authentication cancelled or failed.");
      expect(bridge.calls.map((c) => c.cmd)).toEqual(["plugin:biometric|authenticate"]);
      expect(bridge.calls[0].args).toEqual({ reason: "Unlock connection to Vault" });
    },
  );
});
