import "../../support/mediaQuery";
import { act } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fileKind, FileIcon } from "../../../../src/components/Tabs/FileIcon";
import { statusDotClass } from "../../../../src/components/Tabs/statusDotClass";
import { loadSortableTabs, TabStrip } from "../../../../src/components/Tabs/TabStrip";
import { ROOM_CODE_LENGTH, WelcomeScreen } from "../../../../src/components/Tabs/WelcomeScreen";
import type { Host, HostInput, SessionInfo } from "../../../../src/ipc/types";
import { useDialogStore } from "../../../../src/stores/dialogStore";
import { useHostStore } from "../../../../src/stores/hostStore";
import { leaf, type LayoutNode } from "../../../../src/model/paneLayout";
import { useSessionStore, type SessionEntry } from "../../../../src/stores/sessionStore";
import { useWorkspaceStore } from "../../../../src/stores/workspaceStore";
import { useUIStore } from "../../../../src/stores/uiStore";
import { FakeLibrary } from "../../support/fakeLibrary";
import { group, host, sessionEntry } from "../../../shared/records.mjs";
import { mount, settle, type Mounted } from "../../support/renderFixture";
import { resetStores } from "../../support/syncFixture";
import { showSessions } from "../../support/workspaceState";

const T1 = "2024-05-01T10:00:00.000Z";
let lib: FakeLibrary;
let view: Mounted | null;
let errors: string[];

const entry = (id: string, extra: Partial<SessionEntry> = {}) => sessionEntry(id, { name: `tab ${id}`, ...extra });

beforeEach(() => {
  resetStores();
  useUIStore.setState({ sftpPanelOpen: false, infraPanelOpen: false });
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...a) => void errors.push(a.map(String).join(" ")));
  lib = new FakeLibrary().install();
  const answers = lib.bridge.answers;
  answers.set("create_group", (a) => {
    const made = group(`g${lib.groups.length + 1}`, T1, { name: String(a.name), parent_id: null });
    lib.groups.push(made);
    return made;
  });
  answers.set("create_host", (a) => {
    const data = a.data as HostInput;
    const made: Host = host(`h${lib.hosts.length + 1}`, T1, { ...data, key_path: null, key_id: null });
    lib.hosts.push(made);
    return made;
  });
  answers.set("store_credential", () => null);
  answers.set("disconnect_ssh", () => null);
  let n = 0;
  answers.set("connect_ssh", (a): SessionInfo => {
    if (lib.failing.has("connect_ssh")) throw lib.failing.get("connect_ssh");
    return { ...entry(`s${++n}`), host_id: String(a.hostId), status: "connecting" };
  });
  view = null;
});

afterEach(async () => {
  await view?.unmount();
  vi.restoreAllMocks();
  delete window.__TARVIX_BRIDGE__;
});

const calls = (cmd: string) => lib.bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
/** The calls beside the screen's own question for the program's name and version. */
const libraryCalls = () => lib.bridge.calls.filter((c) => !c.cmd.startsWith("plugin:app|"));

describe("status dot", () => {
  it.each([
    ["connecting", "status-dot--connecting"],
    ["connected", "status-dot--connected"],
    ["disconnected", "status-dot--failed"],
  ])("%s", (status, cls) => {
    expect(statusDotClass(status)).toContain(cls);
  });
});

describe("file icon", () => {
  it.each([
    ["src", true, "folder"],
    ["main.TSX", false, "code"],
    [".env", false, "settings"],
    ["nginx.conf", false, "settings"],
    ["photo.JPEG", false, "media"],
    ["archive.TAR", false, "archive"],
    ["backup.tar.gz", false, "archive"],
    ["Makefile", false, "plain"],
    ["json", false, "code"],
  ])("%s (dir %s) is %s", (name, isDir, kind) => {
    expect(fileKind(name, isDir)).toBe(kind);
  });

  it("adds the given class", async () => {
    view = await mount(FileIcon, { name: "a.zip", isDir: false, className: "extra" });
    const svg = view.container.querySelector("svg")!;
    expect(svg.getAttribute("class")).toContain("file-icon--archive");
    expect(svg.getAttribute("class")).toContain("extra");
  });
});

describe("tab strip", () => {
  // As after the window's first frame (tabStripScript.test.ts: before it).
  beforeAll(() => loadSortableTabs());
  function state(tabs: string[], layouts: Record<string, LayoutNode>, sessions: SessionEntry[], active: string | null) {
    showSessions({ tabs, tabLayouts: layouts, sessions, activeSessionId: active });
  }
  const split: LayoutNode = {
    id: "sp",
    type: "split",
    direction: "horizontal",
    sizes: [50, 50],
    children: [leaf("a"), leaf("b")],
  };
  const tabEls = () => [...view!.container.querySelectorAll<HTMLElement>(".session-tab")];

  it("is not drawn without a tab that resolves to a session", async () => {
    state(["gone"], { gone: leaf("gone") }, [], null);
    view = await mount(TabStrip, {});
    expect(view.container.innerHTML).toBe("");
  });

  it("one tab shows active with its marks; closing it ends its sessions and removes the strip", async () => {
    state(["a"], { a: split }, [entry("a", { require_biometrics: true, tunnel_type: "cloudflare" }), entry("b")], "b");
    view = await mount(TabStrip, {});
    expect(tabEls()).toHaveLength(1);
    expect(tabEls()[0].classList.contains("session-tab--active")).toBe(true);
    expect(view.container.querySelector("[title='Secured by TouchID']")).not.toBeNull();
    expect(view.container.querySelector("[title='Cloudflare Tunnel']")).not.toBeNull();
    await view.click("Close session");
    await settle();
    expect(calls("disconnect_ssh")).toEqual([{ sessionId: "a" }, { sessionId: "b" }]);
    expect(useWorkspaceStore.getState().activeSessionId).toBeNull();
    expect(view.container.innerHTML).toBe("");
  });

  it("selecting: a tab holding the active session keeps it; another goes to its first session", async () => {
    state(["a", "c"], { a: split, c: leaf("c") }, [entry("a"), entry("b"), entry("c")], "b");
    view = await mount(TabStrip, {});
    await act(async () => tabEls()[0].click());
    expect(useWorkspaceStore.getState().activeSessionId).toBe("b");
    await act(async () => tabEls()[1].click());
    expect(useWorkspaceStore.getState().activeSessionId).toBe("c");
    await act(async () => tabEls()[0].click());
    expect(useWorkspaceStore.getState().activeSessionId).toBe("a");
  });

  it.each([
    ["Enter", {}, "c"],
    [" ", {}, "c"],
    ["Enter", { ctrlKey: true }, "b"],
    ["a", {}, "b"],
  ])("the key %j %j on a focused tab leaves %s active", async (key, modifiers, active) => {
    state(["a", "c"], { a: split, c: leaf("c") }, [entry("a"), entry("b"), entry("c")], "b");
    view = await mount(TabStrip, {});
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers });
    await act(async () => tabEls()[1].dispatchEvent(event));
    expect(useWorkspaceStore.getState().activeSessionId).toBe(active);
    expect(event.defaultPrevented).toBe(active === "c");
  });

  it("Enter on a tab's close button leaves the button's own and selects nothing", async () => {
    state(["a", "c"], { a: leaf("a"), c: leaf("c") }, [entry("a"), entry("c")], "a");
    view = await mount(TabStrip, {});
    const close = tabEls()[1].querySelector<HTMLElement>("[title='Close session']")!;
    await act(async () => close.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(useWorkspaceStore.getState().activeSessionId).toBe("a");
  });

  it("after its first pane is closed a tab stays listed under its next pane, selectable and closable", async () => {
    state(["a", "c"], { a: split, c: leaf("c") }, [entry("a"), entry("b", { name: "second" }), entry("c")], "a");
    view = await mount(TabStrip, {});
    await act(async () => useSessionStore.getState().removeSession("a"));
    expect(tabEls().map((t) => t.textContent)).toEqual(["second", "tab c"]);
    expect(tabEls()[0].dataset.tabId).toBe("a");
    expect(useWorkspaceStore.getState().activeSessionId).toBe("b");
    await act(async () => tabEls()[1].click());
    await act(async () => tabEls()[0].click());
    expect(useWorkspaceStore.getState().activeSessionId).toBe("b");
    await act(async () => tabEls()[0].querySelector<HTMLElement>("[title='Close session']")!.click());
    await settle();
    expect(calls("disconnect_ssh")).toEqual([{ sessionId: "b" }]);
    expect(useWorkspaceStore.getState()).toMatchObject({ tabs: ["c"], activeSessionId: "c" });
  });

  it.each([
    ["an SSH session", entry("a"), true],
    ["a guest session", entry("a", { is_shared: true }), false],
  ])("the panel toggles for %s", async (_name, session, shown) => {
    state(["a"], { a: leaf("a") }, [session], "a");
    view = await mount(TabStrip, {});
    expect(view.button("Toggle Infrastructure Explorer") !== undefined).toBe(shown);
    expect(view.button("Toggle SFTP Panel") !== undefined).toBe(shown);
    if (!shown) return;
    await view.click("Toggle Infrastructure Explorer");
    expect(useUIStore.getState().infraPanelOpen).toBe(true);
    expect(view.button("Toggle Infrastructure Explorer")!.className).toContain("--infra-on");
    await view.click("Toggle SFTP Panel");
    expect(useUIStore.getState()).toMatchObject({ sftpPanelOpen: true, infraPanelOpen: false });
  });
});

describe("welcome screen", () => {
  const inputs = () => {
    const all = [...view!.container.querySelectorAll("input")];
    const by = (placeholder: string) => all.find((i) => i.placeholder === placeholder)!;
    return { host: by("Hostname or IP address"), user: by("Username"), secret: by("Password"), code: all[3] };
  };

  async function quickConnect(hostText: string, secret = "", user?: string) {
    const f = inputs();
    await view!.type(f.host, hostText);
    if (user !== undefined) await view!.type(f.user, user);
    await view!.type(f.secret, secret);
    await view!.click("Connect to Remote Host");
    await settle();
  }

  it("with an empty library makes the group Quick Connect, a host in it, then connects", async () => {
    view = await mount(WelcomeScreen, {});
    expect(document.activeElement).toBe(inputs().host);
    await quickConnect(" 10.0.0.5 ");
    expect(calls("create_group")).toEqual([{ name: "Quick Connect", parentId: null }]);
    expect(calls("create_host")).toEqual([
      {
        data: {
          group_id: "g1",
          name: "10.0.0.5",
          hostname: "10.0.0.5",
          port: 22,
          username: "root",
          auth_type: "password",
          key_path: null,
          key_id: null,
          require_biometrics: false,
          tunnel_type: "none",
        },
      },
    ]);
    expect(calls("store_credential")).toEqual([]);
    expect(calls("connect_ssh")).toEqual([{ hostId: "h1" }]);
    expect(useWorkspaceStore.getState().activeSessionId).toBe("s1");
    expect(inputs().host.value).toBe("");
  });

  it.each([
    ["a Quick Connect group wherever it stands", ["Work", "Quick Connect"], "g2"],
    ["else the first top-level group", ["Work", "Home"], "g1"],
  ])("uses %s", async (_name, names, groupId) => {
    lib.groups = names.map((name, i) => group(`g${i + 1}`, T1, { name, sort_order: i }));
    view = await mount(WelcomeScreen, {});
    await act(() => useHostStore.getState().loadTree());
    await quickConnect("db.test");
    expect(calls("create_group")).toEqual([]);
    expect((calls("create_host")[0].data as HostInput).group_id).toBe(groupId);
  });

  it.each([
    ["a secret of spaces is stored as typed", "   ", [{ hostId: "h1", credential: "   " }]],
    ["a real secret", "s3cret", [{ hostId: "h1", credential: "s3cret" }]],
  ])("%s", async (_name, secret, stored) => {
    view = await mount(WelcomeScreen, {});
    await quickConnect("10.0.0.5", secret);
    expect(calls("store_credential")).toEqual(stored);
    expect(inputs().secret.value).toBe("");
  });

  it("a refused password keeps the host, says why and connects nothing; a retry stores it on that host and connects", async () => {
    const refused = "Couldn't access platform secure storage: the default collection is locked";
    lib.bridge.answers.set("store_credential", () => {
      throw refused;
    });
    view = await mount(WelcomeScreen, {});
    await quickConnect("10.0.0.5", "s3cret");
    expect(useDialogStore.getState().notice).toBe(
      `The host was saved, but its password could not be stored: ${refused}`,
    );
    expect(lib.hosts.map((h) => h.id)).toEqual(["h1"]);
    expect(calls("connect_ssh")).toEqual([]);
    expect(inputs().secret.value).toBe("s3cret");

    lib.bridge.answers.set("store_credential", () => null);
    await view!.click("Connect to Remote Host");
    await settle();
    expect(lib.hosts.map((h) => h.id)).toEqual(["h1"]);
    expect(calls("store_credential").pop()).toEqual({ hostId: "h1", credential: "s3cret" });
    expect(calls("connect_ssh")).toEqual([{ hostId: "h1" }]);
    expect(useDialogStore.getState().notice).toBeNull();
  });

  it("an emptied user field sends an empty user name; two connections make two hosts", async () => {
    view = await mount(WelcomeScreen, {});
    await quickConnect("10.0.0.5", "", "");
    await quickConnect("10.0.0.5");
    expect(calls("create_host").map((c) => (c.data as HostInput).username)).toEqual(["", ""]);
    expect(lib.hosts).toHaveLength(2);
  });

  it("a connection that cannot start keeps the host and the typed texts", async () => {
    lib.failing.set("connect_ssh", "Host not found: h1");
    view = await mount(WelcomeScreen, {});
    await quickConnect("10.0.0.5", "pw");
    expect(lib.hosts).toHaveLength(1);
    expect(inputs().host.value).toBe("10.0.0.5");
    expect(inputs().secret.value).toBe("pw");
    expect(errors).toContain("Quick connect failed: Host not found: h1");
  });

  it("the join button needs a full code; joining sends it trimmed and upper-cased", async () => {
    view = await mount(WelcomeScreen, {});
    const code = inputs().code;
    expect(code.maxLength).toBe(ROOM_CODE_LENGTH);
    const full = "abcdefghjkmnpqrstuvw";
    await view.type(code, full.slice(0, 6));
    expect(view.button("Join Session")!.disabled).toBe(true);
    await view.type(code, `${full}`);
    expect(code.value).toBe(full.toUpperCase());
    expect(view.button("Join Session")!.disabled).toBe(false);
    await view.click("Join Session");
    expect(useWorkspaceStore.getState().tabs).toEqual([`shared-${full.toUpperCase()}`]);
    expect(libraryCalls()).toEqual([]);
  });

  it("Enter in the host field starts a quick connection; an empty host does nothing", async () => {
    view = await mount(WelcomeScreen, {});
    await view.key(inputs().host, "Enter");
    await settle();
    expect(libraryCalls()).toEqual([]);
    await view.type(inputs().host, "10.0.0.9");
    await view.key(inputs().host, "Enter");
    await settle();
    expect(calls("connect_ssh")).toHaveLength(1);
  });

  it.each([
    ["Linux", "Linux x86_64", ["Ctrl K", "Ctrl N"]],
    ["a Mac", "MacIntel", ["⌘ K", "⌘ N"]],
  ])("the shortcut hints on %s name its key", async (_n, platform, hints) => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
    view = await mount(WelcomeScreen, {});
    expect([...view.container.querySelectorAll("kbd")].map((k) => k.textContent)).toEqual(hints);
  });
});
