import { describe, expect, it } from "vitest";
import type { GroupTreeNode, HostInput } from "../../../src/ipc/types";
import { useHostStore } from "../../../src/stores/hostStore";
import { diffByUpdatedAt } from "../../../src/sync/diff";
import { parseTimestamp } from "../../../src/sync/timestamps";
import { group, host, treeNode } from "../../shared/records.mjs";
import { signIn, useSyncFixture } from "../support/syncFixture";

const fx = useSyncFixture();
const T1 = "2024-05-01T10:00:00.000Z";
const input: HostInput = {
  group_id: "g1",
  name: "web",
  hostname: "web.test",
  port: 22,
  username: "root",
  auth_type: "password",
  require_biometrics: false,
  tunnel_type: "none",
};
const store = () => useHostStore.getState();

describe("timestamps and last writer wins", () => {
  it.each([
    ["", 0],
    [null, 0],
    [undefined, 0],
    ["not a date", 0],
    ["2024-05-01 10:00:00", Date.UTC(2024, 4, 1, 10)],
    ["2024-05-01 10:00:00.250", Date.UTC(2024, 4, 1, 10, 0, 0, 250)],
    ["2024-05-01 10:00:00Z", Date.UTC(2024, 4, 1, 10)],
    ["2024-05-01T10:00:00Z", Date.UTC(2024, 4, 1, 10)],
    ["2024-05-01T12:00:00+02:00", Date.UTC(2024, 4, 1, 10)],
    ["2024-05-01T10:00:00", new Date(2024, 4, 1, 10).getTime()],
  ])("parseTimestamp(%j) = %i", (text, ms) => {
    expect(parseTimestamp(text as string)).toBe(ms);
  });

  it("visits local ids first, then cloud-only ids; a later duplicate replaces an earlier one", () => {
    const r = (id: string, updated_at: string, tag = "") => ({ id, updated_at, tag });
    const local = [r("a", T1), r("b", "2024-05-03"), r("c", T1), r("a", "2024-05-04", "dup")];
    const cloud = [r("x", T1), r("c", "2024-05-02"), r("b", "2024-05-02"), r("y", "bad")];
    const { toLocal, toCloud } = diffByUpdatedAt(local, cloud);
    expect(toCloud).toEqual([r("a", "2024-05-04", "dup"), r("b", "2024-05-03")]);
    expect(toLocal).toEqual([r("c", "2024-05-02"), r("x", T1), r("y", "bad")]);
  });

  it.each([
    ["unreadable loses against readable", "bad", T1, "toLocal"],
    ["readable beats unreadable", T1, "bad", "toCloud"],
    ["two unreadable tie", "bad", "worse", "none"],
    ["equal times tie", T1, T1, "none"],
  ])("%s", (_n, localAt, cloudAt, side) => {
    const d = diffByUpdatedAt([{ id: "a", updated_at: localAt }], [{ id: "a", updated_at: cloudAt }]);
    expect(d.toLocal.length > 0 ? "toLocal" : d.toCloud.length > 0 ? "toCloud" : "none").toBe(side);
  });
});

describe("tree", () => {
  it("a failed load keeps the old tree and sets error; the next load clears it", async () => {
    fx.lib.groups = [group("g1", T1)];
    await store().loadTree();
    expect(store().tree.map((n) => n.group.id)).toEqual(["g1"]);
    fx.lib.failing.set("get_groups_tree", "Database not initialized. Please log in.");
    await store().loadTree();
    expect(store()).toMatchObject({ error: "Database not initialized. Please log in.", loading: false });
    expect(store().tree.map((n) => n.group.id)).toEqual(["g1"]);
    fx.lib.failing.clear();
    await store().loadTree();
    expect(store().error).toBeNull();
  });

  it("findHost searches a group's own hosts before its children, top-level groups in order", () => {
    const node = (id: string, hostIds: string[], children: GroupTreeNode[] = []) =>
      treeNode(
        group(id, T1, { name: `G-${id}` }),
        hostIds.map((h) => host(h, T1, { group_id: id, name: `${h}@${id}` })),
        children,
      );
    useHostStore.setState({
      tree: [node("a", ["h1"], [node("a1", ["h2", "dup"])]), node("b", ["dup", "h3"], [node("b1", ["h4"])])],
    });
    expect(store().findHost("h2")).toMatchObject({ groupName: "G-a1" });
    expect(store().findHost("dup")?.host.name).toBe("dup@a1");
    expect(store().findHost("h4")?.groupName).toBe("G-b1");
    expect(store().findHost("nope")).toBeNull();
  });

  it("expanded groups survive reloads; toggle flips, expandAll opens every depth", async () => {
    fx.lib.groups = [group("g1", T1), group("g2", T1, { parent_id: "g1" }), group("g3", T1, { parent_id: "g2" })];
    await store().loadTree();
    store().toggleGroup("g1");
    await store().loadTree();
    expect([...store().expandedGroups]).toEqual(["g1"]);
    store().toggleGroup("g1");
    expect(store().expandedGroups.size).toBe(0);
    store().expandAll();
    expect([...store().expandedGroups].sort()).toEqual(["g1", "g2", "g3"]);
  });
});

describe("library actions", () => {
  it.each([
    ["createGroup", () => store().createGroup("n", null), "create_group"],
    ["updateGroup", () => store().updateGroup("g1", "n"), "update_group"],
    ["moveGroup", () => store().moveGroup("g1", null, 0), "move_group"],
    ["createHost", () => store().createHost(input), "create_host"],
    ["updateHost", () => store().updateHost("h1", input), "update_host"],
    ["moveHost", () => store().moveHost("h1", "g1", 2), "move_host"],
  ])("%s: command, reload, then the awaited sync", async (_n, action, cmd) => {
    fx.lib.bridge.answers.set(cmd, () => (cmd.startsWith("create") ? { id: "new" } : null));
    signIn();
    await action();
    const cmds = fx.lib.commands();
    expect(cmds.slice(0, 3)).toEqual([cmd, "get_groups_tree", "get_sync_key"]);
    expect(fx.logs.some((l) => l.includes("D1 sync complete"))).toBe(true);
  });

  it("a failing command fails the action with its text; no reload, no sync", async () => {
    fx.lib.bridge.answers.set("create_host", () => {
      throw "Invalid auth_type: x";
    });
    signIn();
    await expect(store().createHost(input)).rejects.toBe("Invalid auth_type: x");
    expect(fx.lib.commands()).toEqual(["create_host"]);
    expect(fx.cloud.requests).toEqual([]);
  });

  it("answers the created record", async () => {
    fx.lib.bridge.answers.set("create_group", () => group("g9", T1));
    await expect(store().createGroup("n", null)).resolves.toMatchObject({ id: "g9" });
  });

  it.each([
    ["deleteGroup", "delete_group", "groups"],
    ["deleteHost", "delete_host", "hosts"],
  ] as const)("%s signed in: the cloud delete goes out before the sync's push", async (action, cmd, kind) => {
    fx.lib.syncKey = "key";
    fx.lib.bridge.answers.set(cmd, () => {
      const list = kind === "groups" ? fx.lib.groups : fx.lib.hosts;
      list[0].deleted_at = list[0].updated_at = "2024-05-09T00:00:00.000Z";
      return null;
    });
    fx.lib.groups = [group("g1", T1)];
    fx.lib.hosts = [host("h1", T1)];
    fx.cloud.seed("groups", group("g1", T1));
    signIn();
    await store()[action](kind === "groups" ? "g1" : "h1");
    const id = kind === "groups" ? "g1" : "h1";
    expect(fx.cloud.requests.map((r) => `${r.method} ${r.path}`)).toEqual([
      `DELETE /v1/sync/${kind}/${id}`,
      "GET /v1/sync",
      "POST /v1/sync",
    ]);
    const pushed = fx.cloud.pushes()[0][kind] as { id: string; deleted_at: string }[];
    expect(pushed.find((r) => r.id === id)?.deleted_at).toBe("2024-05-09T00:00:00.000Z");
  });

  it.each([
    ["deleteGroup", "groups", "group"],
    ["deleteHost", "hosts", "host"],
  ] as const)("%s: a failed cloud delete is logged and the sync still runs", async (action, kind, what) => {
    fx.cloud.scripted.set(`DELETE /v1/sync/${kind}/x`, { status: 500, body: "nope" });
    fx.lib.bridge.answers.set(kind === "groups" ? "delete_group" : "delete_host", () => null);
    signIn();
    await store()[action]("x");
    expect(fx.logs).toContain(
      `error: [Sync] Failed immediate cloud delete for ${what} (tombstone will retry on next sync): Cloud delete failed (500): nope`,
    );
    expect(fx.cloud.requests.map((r) => r.method)).toContain("GET");
  });

  it("deleting a group as the guest reloads and calls no cloud operation", async () => {
    fx.lib.bridge.answers.set("delete_group", () => null);
    await store().deleteGroup("g1");
    expect(fx.lib.commands()).toEqual(["delete_group", "get_groups_tree"]);
    expect(fx.cloud.requests).toEqual([]);
  });

  it("pushToCloud does nothing for the guest", async () => {
    await store().pushToCloud();
    expect(fx.lib.commands()).toEqual([]);
    expect(store().syncing).toBe(false);
  });
});
