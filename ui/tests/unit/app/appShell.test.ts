// The whole window drawn by the application root against the in-memory library: what is
// mounted where, the page-wide keys, the update check and the about and join panels.
import "../support/mediaQuery";
import { act, createElement, useEffect } from "react";
import { describe, expect, it, vi } from "vitest";
import { AppShell } from "../../../src/app/AppShell";
import { installResizeObserverFilter } from "../../../src/app/resizeObserverFilter";
import { useUpdater, type Updater } from "../../../src/app/useUpdater";
import { JOIN_NOTE } from "../../../src/components/Account/JoinSessionForm";
import type { SessionEntry } from "../../../src/stores/sessionStore";
import { useWorkspaceStore } from "../../../src/stores/workspaceStore";
import { group, host, sessionEntry } from "../../shared/records.mjs";
import { useHostStore } from "../../../src/stores/hostStore";
import { leaf } from "../../../src/model/paneLayout";
import { type DrawerMode, useUIStore } from "../../../src/stores/uiStore";
import { FakeResizeObserver, FakeTerminal } from "../support/fakeTerminal";
import {
  byPlaceholder,
  byText,
  callsOf,
  click,
  run,
  settle,
  settleUntil,
  shows,
  type,
  useLibraryScreen,
} from "../support/libraryScreen";
import { pressKey } from "../support/renderComponent";
import { showSessions } from "../support/workspaceState";

vi.mock("@xterm/xterm", async () => ({ Terminal: (await import("../support/fakeTerminal")).FakeTerminal }));
vi.mock("@xterm/addon-fit", async () => ({ FitAddon: (await import("../support/fakeTerminal")).FakeFitAddon }));

const screen = useLibraryScreen();
const REFUSED = "Command plugin:updater|check not allowed by ACL";

function shell() {
  FakeTerminal.made = [];
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  const b = screen.lib.bridge.answers;
  b.set("initialize_user_session", () => null);
  for (const cmd of ["plugin:updater|check", "plugin:updater|download_and_install"]) {
    b.set(cmd, () => {
      throw `Command ${cmd} not allowed by ACL`;
    });
  }
  b.set("plugin:shell|open", () => null);
  b.set("exec_ssh_command", () => {
    throw "Session not found";
  });
  b.set("sftp_list", () => []);
  return screen.mount(AppShell);
}

/** Tabs "a" and "b", one session each, with `active` the active one. */
async function twoTabs(active: string | null, extra: Partial<SessionEntry> = {}) {
  await run(() =>
    showSessions({
      sessions: [sessionEntry("a", extra), sessionEntry("b")],
      tabs: ["a", "b"],
      tabLayouts: { a: leaf("a"), b: leaf("b") },
      activeSessionId: active,
    }),
  );
}

const container = (tabId: string) => document.querySelector<HTMLElement>(`.terminal-area > [data-tab-id="${tabId}"]`)!;

describe("application root", () => {
  it("draws the sidebar and the welcome screen; the first tree load comes before the guest's database opens", async () => {
    await shell();
    expect(shows("Create or Join", "button")).toBe(true);
    expect(shows("Quick Connection", "label")).toBe(true);
    expect(document.querySelector(".tab-strip")).toBeNull();
    const cmds = screen.lib.commands();
    expect(cmds.indexOf("get_groups_tree")).toBeLessThan(cmds.indexOf("initialize_user_session"));
    expect(callsOf(screen.lib, "initialize_user_session")).toEqual([{ userId: "local" }]);
    expect(shows("VERSION v1.3.1", "div")).toBe(true);
  });

  it("hidden tab containers stay mounted with their terminals; the welcome screen only without an active session", async () => {
    await shell();
    await twoTabs("a");
    // The terminal workspace's code loads when the first tab opens.
    await vi.waitFor(() => expect(FakeTerminal.made).toHaveLength(2));
    await settle();
    expect(container("a").className).toBe("tab-container");
    expect(container("b").className).toContain("tab-container--hidden");
    const terminals = [...FakeTerminal.made];
    expect(terminals).toHaveLength(2);
    expect(shows("Quick Connection", "label")).toBe(false);

    await run(() => useWorkspaceStore.getState().setActiveSession("b"));
    expect(container("a").className).toContain("tab-container--hidden");
    expect(container("b").className).toBe("tab-container");
    expect(FakeTerminal.made).toEqual(terminals);
    expect(terminals.some((t) => t.disposed)).toBe(false);

    await run(() => useWorkspaceStore.getState().setActiveSession(null));
    expect(shows("Quick Connection", "label")).toBe(true);
    expect(container("a")).not.toBeNull();
  });

  it.each([
    ["no active session", null, {}, "sftpPanelOpen", false],
    ["a joined shared session", "a", { is_shared: true }, "sftpPanelOpen", false],
    ["an SSH session, files", "a", {}, "sftpPanelOpen", true],
    ["a joined shared session, explorer", "a", { is_shared: true }, "infraPanelOpen", false],
    ["an SSH session, explorer", "a", {}, "infraPanelOpen", true],
  ] as const)("the side panel with %s", async (_n, active, extra, flag, drawn) => {
    await shell();
    await twoTabs(active, extra);
    await run(() => useUIStore.setState({ [flag]: true }));
    const selector = flag === "sftpPanelOpen" ? ".sftp-panel" : ".infra";
    // A panel's script is loaded when it is first shown.
    if (drawn) await settleUntil(() => document.querySelector(selector) !== null);
    else expect(document.querySelector(selector)).toBeNull();
    if (drawn && flag === "sftpPanelOpen")
      expect(callsOf(screen.lib, "sftp_list")).toEqual([{ sessionId: "a", path: "/" }]);
  });

  it.each([
    [
      "Ctrl+K opens and Ctrl+K closes",
      [
        ["k", { ctrlKey: true }],
        ["k", { ctrlKey: true }],
      ],
      [true, false],
      true,
    ],
    ["Command+K opens", [["k", { metaKey: true }]], [true], true],
    [
      "Escape closes",
      [
        ["k", { ctrlKey: true }],
        ["Escape", {}],
      ],
      [true, false],
      true,
    ],
    ["Ctrl+Shift+K does nothing", [["K", { ctrlKey: true, shiftKey: true }]], [false], false],
    ["k alone does nothing", [["k", {}]], [false], false],
  ] as const)("%s", async (_n, keys, openAfter, firstPrevented) => {
    await shell();
    const prevented: boolean[] = [];
    for (const [i, [key, init]] of keys.entries()) {
      prevented.push(await pressKey(document.body, key, init));
      expect(useUIStore.getState().paletteOpen).toBe(openAfter[i]);
    }
    expect(prevented[0]).toBe(firstPrevented);
  });

  it.each<[string, "div" | "xterm", string | null, string | null, boolean, KeyboardEventInit]>([
    ["anywhere else", "div", null, "add-host", true, { ctrlKey: true }],
    ["with Command", "div", null, "add-host", true, { metaKey: true }],
    ["in a terminal, which keeps it", "xterm", null, null, false, { ctrlKey: true }],
    ["while the drawer is open, whose input it would drop", "div", "edit-file", "edit-file", false, { ctrlKey: true }],
  ])("Ctrl+N %s", async (_n, where, drawerBefore, drawerAfter, prevented, init) => {
    await shell();
    if (drawerBefore) await run(() => useUIStore.getState().openDrawer(drawerBefore as DrawerMode));
    const box = document.createElement("div");
    if (where === "xterm") box.className = "xterm";
    const target = box.appendChild(document.createElement("textarea"));
    document.body.append(box);
    expect(await pressKey(target, "n", init)).toBe(prevented);
    expect(useUIStore.getState().drawerMode).toBe(drawerAfter);
    box.remove();
  });

  it("Ctrl+K toggles the palette from an element that keeps its keys to itself, which never sees it", async () => {
    await shell();
    const greedy = document.createElement("textarea");
    const seen: string[] = [];
    greedy.addEventListener("keydown", (e) => {
      seen.push(e.key);
      e.stopPropagation();
    });
    document.body.append(greedy);
    expect(await pressKey(greedy, "k", { ctrlKey: true })).toBe(true);
    expect(useUIStore.getState().paletteOpen).toBe(true);
    await pressKey(greedy, "k", { ctrlKey: true });
    expect(useUIStore.getState().paletteOpen).toBe(false);
    expect(seen).toEqual([]);
    await pressKey(greedy, "a");
    expect(seen).toEqual(["a"]);
    greedy.remove();
  });

  it("the about screen shows the program's name and version and opens the help pages in the browser", async () => {
    vi.stubEnv("MAKER_SITE_URL", "https://maker.test/");
    vi.stubEnv("MAKER_NAME", "Maker Ltd");
    await shell();
    await run(() => useUIStore.getState().openDrawer("about"));
    // The drawer's script is loaded after the first frame.
    await settleUntil(() => shows("About Tarvix", "h2"));
    expect(shows("Version 1.3.1", "p")).toBe(true);
    await click(byText("Documentation", "a"));
    await click(byText("Support", "a"));
    expect(callsOf(screen.lib, "plugin:shell|open")).toEqual([
      { path: "https://maker.test/docs.html" },
      { path: "https://maker.test/support.html" },
    ]);
    expect(shows("Made by Maker Ltd", "p")).toBe(true);
    vi.unstubAllEnvs();
  });

  it("the join form takes exactly a full room code, joins it upper-cased and closes the drawer", async () => {
    await shell();
    await run(() => useUIStore.getState().openDrawer("join-session"));
    await settleUntil(() => shows(JOIN_NOTE, "span"));
    const field = byPlaceholder("e.g. X8BKYQ7MZ3HF2RDW9TNC");
    expect(document.activeElement).toBe(field);
    expect(field.maxLength).toBe(20);
    const join = byText("Join Session", "button") as HTMLButtonElement;

    await type(field, " abcdefghjkmnpqrstuv ");
    expect(join.disabled).toBe(true);
    await act(async () => field.form!.requestSubmit());
    expect(useWorkspaceStore.getState().tabs).toEqual([]);

    await type(field, "abcdefghjkmnpqrstuvw");
    expect(field.value).toBe("ABCDEFGHJKMNPQRSTUVW");
    expect(join.disabled).toBe(false);
    await click(join);
    expect(useWorkspaceStore.getState().tabs).toEqual(["shared-ABCDEFGHJKMNPQRSTUVW"]);
    expect(useUIStore.getState().drawerOpen).toBe(false);
  });
});

describe("a session's one status", () => {
  const T = "2024-05-01T10:00:00.000Z";
  const tabDot = () => document.querySelector(".session-tab .status-dot")!.className;
  const hostDot = () => document.querySelector('[data-host-id="h1"] .status-dot')!.getAttribute("data-status");
  const paneError = () => document.querySelector(".terminal-pane__overlay p")?.textContent ?? null;

  it("each status event is seen at once by the tab, the host's row and the pane", async () => {
    screen.lib.groups = [group("g1", T)];
    screen.lib.hosts = [host("h1", T, { group_id: "g1" })];
    await shell();
    await run(() => useHostStore.getState().toggleGroup("g1"));
    await twoTabs("a", { host_id: "h1", status: "connecting" });
    await vi.waitFor(() => expect(document.querySelector(".terminal-pane")).not.toBeNull());
    const steps = [
      ["connecting", null, "status-dot--connecting", "connecting"],
      ["connected", null, "status-dot--connected", "connected"],
      ["connecting", null, "status-dot--connecting", "connecting"],
      ["disconnected", "Connection reset", "status-dot--failed", "offline"],
      ["connected", null, "status-dot--connected", "connected"],
    ] as const;
    for (const [status, error, tab, row] of steps) {
      await run(() => screen.lib.bridge.deliver("ssh-status:a", { session_id: "a", status, error }));
      expect([status, tabDot(), hostDot(), paneError()]).toEqual([status, expect.stringContaining(tab), row, error]);
    }
  });
});

describe("update check", () => {
  let seen: Updater;
  function Probe() {
    const updater = useUpdater();
    useEffect(() => void (seen = updater));
    return null;
  }
  const probe = () => screen.mount(createElement(Probe));
  const answer = (cmd: string, fn: () => unknown) => screen.lib.bridge.answers.set(cmd, fn);

  it.each([
    [
      "refused by the permission set",
      () => {
        throw REFUSED;
      },
      { available: false, version: null, error: REFUSED },
    ],
    [
      "failing without a text",
      () => {
        throw undefined;
      },
      { available: false, error: "Failed to check for updates" },
    ],
    ["finding no update", () => null, { available: false, version: null, error: null }],
    [
      "finding one",
      () => ({ rid: 7, version: "1.4.0", body: "Fixes" }),
      { available: true, version: "1.4.0", body: "Fixes" },
    ],
  ])("at start inside the shell, %s", async (_n, check, expected) => {
    answer("plugin:updater|check", check);
    await probe();
    expect(seen).toMatchObject({ checking: false, downloading: false, ...expected });
  });

  it("installing asks again: no update any more clears it; a refused install keeps its text", async () => {
    let update: unknown = { rid: 7, version: "1.4.0" };
    answer("plugin:updater|check", () => update);
    answer("plugin:updater|download_and_install", () => {
      throw "Command plugin:updater|download_and_install not allowed by ACL";
    });
    await probe();
    await run(() => seen.downloadAndInstall());
    expect(callsOf(screen.lib, "plugin:updater|download_and_install")).toEqual([{ rid: 7 }]);
    expect(seen).toMatchObject({
      downloading: false,
      error: "Command plugin:updater|download_and_install not allowed by ACL",
    });
    update = null;
    await run(() => seen.downloadAndInstall());
    expect(seen).toMatchObject({ downloading: false, available: false });
  });

  it("in a plain browser nothing is asked", async () => {
    delete window.__TARVIX_BRIDGE__;
    await probe();
    await settle();
    expect(screen.lib.bridge.calls).toEqual([]);
    expect(seen).toMatchObject({ checking: false, available: false, error: null });
  });
});

describe("ResizeObserver loop filter", () => {
  it.each([
    ["ResizeObserver loop completed with undelivered notifications.", false, true],
    ["ResizeObserver loop limit exceeded", false, true],
    ["TypeError: x is undefined", true, false],
  ])("%s", (message, reachesOthers, prevented) => {
    const target = new EventTarget() as unknown as Window;
    installResizeObserverFilter(target);
    const later = vi.fn();
    target.addEventListener("error", later);
    const event = new ErrorEvent("error", { message, cancelable: true });
    target.dispatchEvent(event);
    expect(later).toHaveBeenCalledTimes(reachesOthers ? 1 : 0);
    expect(event.defaultPrevented).toBe(prevented);
  });
});
