// Installed before the UI store module creates its instance.
import "../../support/mediaQuery";
import { createElement } from "react";
import { describe, expect, it } from "vitest";
import {
  AccountSourcesProvider,
  idleUpdater,
  type UpdaterState,
} from "../../../../src/components/Sidebar/accountSources";
import { hostDot } from "../../../../src/components/Sidebar/hostStatus";
import { placeMenu } from "../../../../src/components/Sidebar/menuPlacement";
import { edgeScrollStep, MAX_SCROLL_STEP, nearestTarget } from "../../../../src/components/Sidebar/dragDrop";
import { treeMove, visibleRows } from "../../../../src/components/Sidebar/treeKeys";
import { Sidebar } from "../../../../src/components/Sidebar/Sidebar";
import type { GroupTreeNode, Host, SessionStatus } from "../../../../src/ipc/types";
import { useHostStore } from "../../../../src/stores/hostStore";
import { useSessionStore, type SessionEntry } from "../../../../src/stores/sessionStore";
import { useUIStore } from "../../../../src/stores/uiStore";
import { answerQuestions } from "../../support/confirmations";
import { pressKey } from "../../support/renderComponent";
import { group, host, sessionEntry } from "../../../shared/records.mjs";
import {
  allByText,
  byText,
  byTitle,
  callsOf,
  click,
  fire,
  run,
  settle,
  shows,
  useLibraryScreen,
} from "../../support/libraryScreen";

const screen = useLibraryScreen();
const T = "2024-05-01T10:00:00.000Z";
const ui = () => useUIStore.getState();

const session = (id: string, host_id: string, status: SessionStatus) =>
  sessionEntry(id, { host_id, status, hostname: "h", name: "n" });

/** Two top-level groups, the first with a child group and two hosts. */
async function mountLibrary(
  updater: UpdaterState = idleUpdater,
  user: Parameters<typeof AccountSourcesProvider>[0]["value"]["user"] = null,
) {
  screen.lib.groups = [
    group("g1", T, { name: "production" }),
    group("g2", T, { name: "staging" }),
    group("g3", T, { name: "db", parent_id: "g1" }),
  ];
  screen.lib.hosts = [
    host("h1", T, { group_id: "g1", name: "web", username: "deploy", hostname: "10.0.0.5", port: 2222 }),
    host("h2", T, { group_id: "g1", name: "api" }),
    host("h3", T, { group_id: "g3", name: "pg" }),
  ];
  await useHostStore.getState().loadTree();
  await screen.mount(createElement(AccountSourcesProvider, { value: { user, updater } }, createElement(Sidebar)));
}

const groupRow = (id: string) => document.querySelector<HTMLElement>(`[data-group-id="${id}"]`)!;
const hostRow = (id: string) => document.querySelector<HTMLElement>(`[data-host-id="${id}"]`);

describe("pure rules", () => {
  it.each([
    ["no session at all", {}, "offline"],
    ["connected", { s1: session("s1", "h1", "connected") }, "connected"],
    ["status connecting", { s1: session("s1", "h1", "connecting") }, "connecting"],
    ["disconnected", { s1: session("s1", "h1", "disconnected") }, "offline"],
    [
      "a later connected session outweighs an ended one",
      { s1: session("s1", "h1", "disconnected"), s2: session("s2", "h1", "connected") },
      "connected",
    ],
    [
      "without a connected one, the first session decides: ended",
      { s1: session("s1", "h1", "disconnected"), s2: session("s2", "h1", "connecting") },
      "offline",
    ],
    [
      "without a connected one, the first session decides: connecting",
      { s1: session("s1", "h1", "connecting"), s2: session("s2", "h1", "disconnected") },
      "connecting",
    ],
    [
      "a connected session outweighs one still connecting",
      { s1: session("s1", "h1", "connecting"), s2: session("s2", "h1", "connected") },
      "connected",
    ],
    [
      "every session ended",
      { s1: session("s1", "h1", "disconnected"), s2: session("s2", "h1", "disconnected") },
      "offline",
    ],
    ["other host's session", { s1: session("s1", "h9", "connected") }, "offline"],
  ])("status dot: %s", (_n, sessions, dot) => {
    expect(hostDot("h1", sessions as Record<string, SessionEntry>)).toBe(dot);
  });

  it.each([
    ["fits", [100, 100], { left: 100, top: 100 }],
    ["bottom-right corner opens up and left", [1190, 790], { left: 1200 - 150 - 8, top: 790 - 120 }],
    ["near the right edge only", [1100, 100], { left: 1042, top: 100 }],
    ["tall menu near the top stays 8 px in", [10, 700], { left: 10, top: 580 }],
  ])("menu placement: %s", (_n, [x, y], place) => {
    expect(placeMenu(x, y, 150, 120, 1200, 800)).toEqual(place);
  });

  it("menu placement never goes above or left of the margin", () => {
    expect(placeMenu(50, 50, 2000, 900, 1200, 800)).toEqual({ left: 8, top: 8 });
  });

  it("the nearest centre wins; on equal distance the earlier target", () => {
    const box = (top: number) => ({ left: 0, top, width: 100, height: 20 });
    const targets: [string, ReturnType<typeof box>][] = [
      ["a", box(0)],
      ["b", box(100)],
      ["c", box(200)],
    ];
    expect(nearestTarget(box(900), targets)).toBe("c");
    expect(nearestTarget(box(50), targets)).toBe("a");
    expect(nearestTarget(box(90), targets)).toBe("b");
    expect(nearestTarget(box(0), [])).toBeNull();
  });

  it.each([
    ["in the middle", 300, 0],
    ["at the top edge", 100, -MAX_SCROLL_STEP],
    ["above the list", 40, -MAX_SCROLL_STEP],
    ["half into the top zone", 124, -MAX_SCROLL_STEP / 2],
    ["at the bottom edge", 500, MAX_SCROLL_STEP],
    ["below the list", 700, MAX_SCROLL_STEP],
  ])("drag scroll step over a list from 100 to 500: %s", (_n, y, step) => {
    expect(edgeScrollStep(y, 100, 500)).toBe(step);
  });

  // production (open) > db (open) > pg; production > web, api; staging (closed)
  const tree = (): GroupTreeNode[] => {
    const h = (id: string, group_id: string) => host(id, T, { group_id });
    const node = (id: string, children: GroupTreeNode[], hosts: Host[]): GroupTreeNode => ({
      group: group(id, T),
      children,
      hosts,
    });
    return [node("g1", [node("g3", [], [h("h3", "g3")])], [h("h1", "g1"), h("h2", "g1")]), node("g2", [], [])];
  };

  it("the drawn rows: a group, then its child groups and its hosts while it is open", () => {
    expect(visibleRows(tree(), new Set(["g1", "g3"])).map((r) => r.key)).toEqual([
      "group:g1",
      "group:g3",
      "host:h3",
      "host:h1",
      "host:h2",
      "group:g2",
    ]);
    expect(visibleRows(tree(), new Set(["g3"])).map((r) => r.key)).toEqual(["group:g1", "group:g2"]);
  });

  it.each([
    ["Down to the next row", "host:h3", "ArrowDown", { focus: "host:h1" }],
    ["Down at the end", "group:g2", "ArrowDown", null],
    ["Up to the row above", "host:h1", "ArrowUp", { focus: "host:h3" }],
    ["Up at the top", "group:g1", "ArrowUp", null],
    ["Right enters an open group", "group:g1", "ArrowRight", { focus: "group:g3" }],
    ["Right opens a closed group", "group:g2", "ArrowRight", { toggle: "g2" }],
    ["Right on a host", "host:h1", "ArrowRight", null],
    ["Left closes an open group", "group:g3", "ArrowLeft", { toggle: "g3" }],
    ["Left from a host to its group", "host:h3", "ArrowLeft", { focus: "group:g3" }],
    ["Left on a closed top group", "group:g2", "ArrowLeft", null],
    ["another key", "host:h1", "Home", null],
  ])("tree keys: %s", (_n, from, key, move) => {
    expect(treeMove(visibleRows(tree(), new Set(["g1", "g3"])), from, key)).toEqual(move);
  });
});

describe("sidebar", () => {
  it("the create menu opens each drawer and closes", async () => {
    await mountLibrary();
    const modes: string[] = [];
    for (const label of ["Add Host", "New Group", "Snippets", "SSH Key Vault", "Join Shared Session"]) {
      await click(byText("Create or Join", "button"));
      await click(byText(label, "button"));
      modes.push(ui().drawerMode!);
      expect(shows("Add Host", "button")).toBe(false);
    }
    expect(modes).toEqual(["add-host", "add-group", "snippets", "keys", "join-session"]);
    expect(ui().drawerData).toBeNull();
  });

  it("the guest's footer opens sign-in; the sync button starts no sync", async () => {
    await mountLibrary();
    await click(byTitle("Sign In"));
    expect([ui().drawerMode, ui().drawerData]).toEqual(["auth", { authRedirect: "close" }]);
    const before = screen.lib.commands().length;
    await click(byTitle("Sync with Cloud"));
    expect(screen.lib.commands().slice(before)).toEqual([]);
  });

  it.each([
    ["no failure", null, "Sync with Cloud", false],
    [
      "a failure",
      "Cloud sync pull failed (500): boom",
      "Sync with Cloud — the last sync failed: Cloud sync pull failed (500): boom",
      true,
    ],
    ["a long failure", `x${"y".repeat(400)}`, `Sync with Cloud — the last sync failed: x${"y".repeat(299)}…`, true],
  ])("after %s the sync button's title and state say so", async (_name, failure, title, failed) => {
    await mountLibrary();
    await run(() => useHostStore.setState({ lastSyncFailure: failure }));
    expect(byTitle(title).classList.contains("sync-failed")).toBe(failed);
  });

  it("a signed-in user's footer shows the name or the e-mail and opens the account", async () => {
    await mountLibrary(idleUpdater, { fullName: null, imageUrl: "http://x/a.png", primaryEmail: "ann@example.test" });
    expect(shows("ann@example.test", "button")).toBe(true);
    expect(document.querySelector('img[alt="Avatar"]')).not.toBeNull();
    await click(byText("ann@example.test", "button"));
    expect(ui().drawerMode).toBe("user-profile");
  });

  it.each([
    ["checking", { checking: true }, [], "spinner"],
    ["available", { available: true, version: "2.0.0" }, ["v2.0.0"], "Update to 2.0.0"],
    ["downloading", { available: true, version: "2.0.0", downloading: true }, ["Updating..."], "Update to 2.0.0"],
    ["idle", {}, ["About", "v1.3.1"], "Check for updates"],
  ])("update area while %s", async (_n, state, texts, title) => {
    await mountLibrary({ ...idleUpdater, ...state });
    for (const t of texts) expect(shows(t, "button")).toBe(true);
    if (title === "spinner") expect(shows("About", "button")).toBe(false);
    else expect(byTitle(title)).toBeTruthy();
  });

  it("collapse and expand; the collapsed account button opens the account also for the guest", async () => {
    await mountLibrary();
    await click(byTitle("Collapse sidebar"));
    expect(ui().sidebarCollapsed).toBe(true);
    expect(shows("Create or Join", "button")).toBe(false);
    await click(byTitle("Profile"));
    expect(ui().drawerMode).toBe("user-profile");
    await click(byTitle("Expand sidebar"));
    expect(shows("Create or Join", "button")).toBe(true);
  });

  it("loading shows five placeholder bars; an empty tree shows No Connections", async () => {
    await screen.mount(Sidebar);
    expect(shows("No Connections", "h3")).toBe(true);
    expect(shows("Create a group to start organizing your hosts.", "p")).toBe(true);
    await run(() => useHostStore.setState({ loading: true }));
    expect(document.querySelectorAll(".tree-placeholder .bar")).toHaveLength(5);
  });

  it("a reload keeps the tree, its open row menu and its scroll position", async () => {
    await mountLibrary();
    const area = document.querySelector<HTMLElement>(".tree-area")!;
    area.scrollTop = 40;
    await fire(byText("production", "span"), "contextmenu", { clientX: 40, clientY: 60 });
    await run(() => useHostStore.setState({ loading: true }));
    expect(document.querySelector(".tree-placeholder")).toBeNull();
    expect(shows("Group Options", "div")).toBe(true);
    await run(() => useHostStore.getState().loadTree());
    expect(shows("Group Options", "div")).toBe(true);
    expect(document.querySelector(".tree-area")).toBe(area);
    expect(area.scrollTop).toBe(40);
  });
});

describe("host tree", () => {
  it("groups start collapsed; a click opens one, its count is hosts plus child groups", async () => {
    await mountLibrary();
    expect(hostRow("h1")).toBeNull();
    expect(groupRow("g1").querySelector(".group-count")!.textContent).toBe("3");
    await click(groupRow("g1"));
    expect(hostRow("h1")!.style.paddingLeft).toBe("48px");
    expect(groupRow("g3").style.paddingLeft).toBe("32px");
    expect(byText("deploy@10.0.0.5:2222", "span")).toBeTruthy();
    // Child groups come before the hosts.
    const order = [...document.querySelectorAll("[data-group-id], [data-host-id]")].map(
      (e) => (e as HTMLElement).dataset.groupId ?? (e as HTMLElement).dataset.hostId,
    );
    expect(order).toEqual(["g1", "g3", "h1", "h2", "g2"]);
    await click(groupRow("g2"));
    expect(shows("Drop hosts here", "div")).toBe(true);
    await click(groupRow("g1"));
    expect(hostRow("h1")).toBeNull();
  });

  it("a click connects unless connected; a double-click always connects", async () => {
    await mountLibrary();
    await run(() => useHostStore.getState().toggleGroup("g1"));
    let n = 0;
    screen.lib.bridge.answers.set("connect_ssh", (a) => ({
      ...session(`s${++n}`, a.hostId as string, "connecting"),
      error: undefined,
    }));
    await click(hostRow("h1")!);
    expect(callsOf(screen.lib, "connect_ssh")).toEqual([{ hostId: "h1" }]);
    expect(hostRow("h1")!.querySelector(".status-dot")!.getAttribute("data-status")).toBe("connecting");
    await run(() => useSessionStore.getState().updateStatus("s1", "connected"));
    expect(hostRow("h1")!.querySelector(".status-dot")!.getAttribute("data-status")).toBe("connected");
    await click(hostRow("h1")!);
    expect(callsOf(screen.lib, "connect_ssh")).toHaveLength(1);
    await fire(hostRow("h1")!, "dblclick");
    expect(callsOf(screen.lib, "connect_ssh")).toHaveLength(2);
    // The group did not toggle from clicks on its hosts.
    expect(useHostStore.getState().expandedGroups.has("g1")).toBe(true);
  });

  it("a failing connection is only logged", async () => {
    await mountLibrary();
    await run(() => useHostStore.getState().toggleGroup("g1"));
    screen.lib.bridge.answers.set("connect_ssh", () => {
      throw "Connection refused";
    });
    await click(hostRow("h2")!);
    expect(screen.logs).toContain("error: Failed to connect: Connection refused");
  });

  it("host menu: Connect, Edit Host, Delete Host (at once, without a question), each closing the menu first", async () => {
    await mountLibrary();
    await run(() => useHostStore.getState().toggleGroup("g1"));
    screen.lib.bridge.answers.set("connect_ssh", (a) => session("s1", a.hostId as string, "connecting"));
    const openMenu = () => fire(byText("web", "span"), "contextmenu", { clientX: 40, clientY: 60 });

    await openMenu();
    expect(allByText("Host Options", "div")).toHaveLength(1);
    await click(byText("Connect", "button"));
    expect(shows("Host Options", "div")).toBe(false);
    expect(callsOf(screen.lib, "connect_ssh")).toEqual([{ hostId: "h1" }]);

    await openMenu();
    await click(byText("Edit Host", "button"));
    expect([ui().drawerMode, ui().drawerData]).toEqual(["edit-host", { hostId: "h1" }]);

    const answering = answerQuestions(false);
    await openMenu();
    await click(byText("Delete Host", "button"));
    answering.stop();
    expect(answering.asked).toEqual([]);
    expect(shows("Host Options", "div")).toBe(false);
    expect(callsOf(screen.lib, "delete_host")).toEqual([{ id: "h1" }]);
    expect(hostRow("h1")).toBeNull();
  });

  it("the Edit button opens the host form without connecting", async () => {
    await mountLibrary();
    await run(() => useHostStore.getState().toggleGroup("g1"));
    await click(hostRow("h2")!.querySelector('[title="Edit"]')!);
    expect([ui().drawerMode, ui().drawerData]).toEqual(["edit-host", { hostId: "h2" }]);
    expect(callsOf(screen.lib, "connect_ssh")).toEqual([]);
  });

  it("group menu: Rename opens the group form, Delete deletes at once; a failing delete keeps the tree", async () => {
    await mountLibrary();
    await fire(groupRow("g2"), "contextmenu", { clientX: 20, clientY: 20 });
    expect(shows("Group Options", "div")).toBe(true);
    await click(byText("Rename Group", "button"));
    expect([ui().drawerMode, ui().drawerData]).toEqual(["edit-group", { groupId: "g2" }]);
    expect(useHostStore.getState().expandedGroups.has("g2")).toBe(false);

    screen.lib.failing.set("delete_group", "Group not found");
    await fire(groupRow("g2"), "contextmenu", { clientX: 20, clientY: 20 });
    await click(byText("Delete Group", "button"));
    expect(groupRow("g2")).not.toBeNull();
    screen.lib.failing.clear();
    await fire(groupRow("g2"), "contextmenu", { clientX: 20, clientY: 20 });
    await click(byText("Delete Group", "button"));
    expect(groupRow("g2")).toBeNull();
  });

  it("Delete Group on a group holding hosts deletes it at once, without a question", async () => {
    await mountLibrary();
    const answering = answerQuestions(false);
    await fire(groupRow("g1"), "contextmenu", { clientX: 20, clientY: 20 });
    await click(byText("Delete Group", "button"));
    answering.stop();
    expect(answering.asked).toEqual([]);
    expect(callsOf(screen.lib, "delete_group")).toEqual([{ id: "g1" }]);
    expect(groupRow("g1")).toBeNull();
  });

  it("the more button toggles the menu beside itself", async () => {
    await mountLibrary();
    const more = groupRow("g1").querySelector<HTMLElement>('[title="More"]')!;
    more.getBoundingClientRect = () =>
      ({ right: 200, top: 30, left: 180, bottom: 52, width: 20, height: 22 }) as DOMRect;
    await click(more);
    const menu = document.querySelector<HTMLElement>(".context-menu")!;
    expect([menu.style.left, menu.style.top]).toEqual(["204px", "30px"]);
    expect(useHostStore.getState().expandedGroups.has("g1")).toBe(false);
    await fire(more, "pointerdown");
    await fire(more, "mousedown");
    await click(more);
    expect(document.querySelector(".context-menu")).toBeNull();
  });

  it.each([
    ["the context-menu key on a group", () => groupRow("g1"), "ContextMenu", {}, "Group Options", "Rename Group"],
    ["Shift+F10 on a group", () => groupRow("g1"), "F10", { shiftKey: true }, "Group Options", "Rename Group"],
    ["the context-menu key on a host", () => hostRow("h1")!, "ContextMenu", {}, "Host Options", "Connect"],
    ["Shift+F10 on a host", () => hostRow("h1")!, "F10", { shiftKey: true }, "Host Options", "Connect"],
  ])("%s opens its menu; Escape closes it", async (_n, row, key, init, header, first) => {
    await mountLibrary();
    await click(groupRow("g1"));
    await pressKey(row(), key, init);
    expect(shows(header, "div")).toBe(true);
    expect(document.querySelector('.context-menu [role="menuitem"]')?.textContent).toBe(first);
    await pressKey(document.body, "Escape");
    expect(shows(header, "div")).toBe(false);
  });

  it("F10 without Shift opens no menu; Enter on a group opens and closes it", async () => {
    await mountLibrary();
    await pressKey(groupRow("g1"), "F10");
    expect(document.querySelector(".context-menu")).toBeNull();
    await pressKey(groupRow("g1"), "Enter");
    expect(useHostStore.getState().expandedGroups.has("g1")).toBe(true);
    await pressKey(groupRow("g1"), "Enter");
    expect(useHostStore.getState().expandedGroups.has("g1")).toBe(false);
  });

  it.each([
    ["Escape", () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))],
    ["a scroll", () => document.querySelector(".tree-area")!.dispatchEvent(new Event("scroll"))],
    ["a resize", () => window.dispatchEvent(new Event("resize"))],
    ["a press outside", () => document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }))],
  ])("%s closes an open row menu without acting", async (_n, act) => {
    await mountLibrary();
    await fire(groupRow("g1"), "contextmenu", { clientX: 20, clientY: 20 });
    expect(shows("Group Options", "div")).toBe(true);
    await run(act);
    await settle();
    expect(shows("Group Options", "div")).toBe(false);
    expect(callsOf(screen.lib, "delete_group")).toEqual([]);
    expect(ui().drawerMode).toBeNull();
  });
});
