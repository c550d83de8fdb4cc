import { describe, expect, it, vi } from "vitest";
import { CLOUD_CALL_LIMIT_MS } from "../../../src/api/cloudSync";
import type { Host } from "../../../src/ipc/types";
import { SYNC_INDICATOR_HOLD_MS, useHostStore } from "../../../src/stores/hostStore";
import { useKeyStore } from "../../../src/stores/keyStore";
import { useSnippetStore } from "../../../src/stores/snippetStore";
import { seal } from "../support/fakeLibrary";
import { cloudKey, group, host, key } from "../../shared/records.mjs";
import { fullSyncsStarted, signIn, useSyncFixture } from "../support/syncFixture";

const fx = useSyncFixture();
const T1 = "2024-05-01T10:00:00.000Z";
const T2 = "2024-05-02T10:00:00.000Z";
const sync = () => useHostStore.getState().syncWithCloud("user-1");
const sealedHost = (id: string, at: string, extra: Partial<Host> = {}) => {
  const h = host(id, at, extra);
  return { ...h, username: seal(h.username), hostname: seal(h.hostname) };
};
const summary = () => fx.logs.find((l) => l.includes("D1 sync complete"));
const failure = () => fx.logs.filter((l) => l.startsWith("error:"));

describe("full sync", () => {
  it("first device with an empty cloud: a key is made first, then everything goes up in one push", async () => {
    fx.lib.groups = [group("g1", T1)];
    fx.lib.hosts = [host("h1", T1, { username: "alice", hostname: "a.test" })];
    fx.lib.keys = [key("k1", T1)];
    signIn();
    await sync();

    const cmds = fx.lib.commands();
    expect(cmds.indexOf("generate_sync_key")).toBeLessThan(cmds.indexOf("get_local_data"));
    expect(cmds[0]).toBe("get_sync_key");
    expect(fx.cloud.requests.map((r) => r.method)).toEqual(["GET", "POST"]);
    expect(fx.cloud.requests[0].query).toEqual({});
    expect(fx.cloud.requests[0].headers.authorization).toBe("Bearer tok");
    const [pushed] = fx.cloud.pushes();
    expect(Object.keys(pushed)).toEqual(["groups", "hosts", "ssh_keys", "snippets"]);
    expect(pushed.groups).toEqual(fx.lib.groups);
    expect(pushed.hosts).toEqual([{ ...fx.lib.hosts[0], username: seal("alice"), hostname: seal("a.test") }]);
    expect((pushed.ssh_keys as { id: string }[]).map((k) => k.id)).toEqual(["k1"]);
    expect(pushed.snippets).toEqual([]);
    expect(summary()).toBe("log: [Sync] D1 sync complete — groups(0↓/1↑), hosts(0↓/1↑), keys(0↓/1↑), snippets(0↑)");
  });

  it("second device without the key: hosts and keys stay put, groups and snippets still sync", async () => {
    fx.cloud.seed("hosts", sealedHost("h-cloud", T2));
    fx.cloud.seed("groups", group("g-cloud", T2));
    fx.cloud.seed("snippets", {
      id: "s-cloud",
      name: "n",
      command: "ls",
      tags: [],
      created_at: T1,
      updated_at: T1,
      deleted_at: null,
    });
    fx.lib.groups = [group("g-local", T1)];
    fx.lib.hosts = [host("h-local", T1)];
    signIn();
    useSnippetStore.getState().setSnippets([
      {
        id: "s-local",
        name: "m",
        command: "pwd",
        tags: [],
        created_at: T1,
        updated_at: T1,
        deleted_at: null,
      },
    ]);
    await sync();

    const cmds = fx.lib.commands();
    for (const cmd of [
      "generate_sync_key",
      "decrypt_synced_hosts",
      "upsert_local_hosts",
      "prepare_hosts_for_sync",
      "import_synced_key",
      "prepare_key_for_sync",
    ]) {
      expect(cmds).not.toContain(cmd);
    }
    expect(fx.lib.groups.map((g) => g.id)).toEqual(["g-local", "g-cloud"]);
    expect(useSnippetStore.getState().snippets.map((s) => s.id)).toEqual(["s-local", "s-cloud"]);
    const [pushed] = fx.cloud.pushes();
    expect((pushed.groups as { id: string }[]).map((g) => g.id)).toEqual(["g-local"]);
    expect(pushed.hosts).toEqual([]);
    expect(pushed.ssh_keys).toEqual([]);
    expect((pushed.snippets as { id: string }[]).map((s) => s.id)).toEqual(["s-local"]);
    expect(fx.logs).toEqual(
      expect.arrayContaining([
        "log: [Sync] Key Vault E2EE sync skipped (Sync key not configured)",
        "warn: [Sync] Skipping encrypted cloud hosts (Sync Key required on this device)",
        "warn: [Sync] Skipping host push until Sync Key is configured",
      ]),
    );
  });

  it("encrypted keys in the cloud alone also keep the device from making a key", async () => {
    fx.cloud.seed("ssh_keys", cloudKey("k-cloud", T1));
    signIn();
    await sync();
    expect(fx.lib.commands()).not.toContain("generate_sync_key");
    expect(fx.lib.syncKey).toBeNull();
  });

  it.each([
    ["cloud later", T1, T2, "cloud", false],
    ["local later", T2, T1, "local", true],
    ["equal", T1, T1, "local", false],
    ["both unreadable", "garbage", "also garbage", "local", false],
    ["cloud SQLite form, same instant", "2024-05-01T10:00:00Z", "2024-05-01 10:00:00", "local", false],
    ["cloud SQLite form, later", "2024-05-01T09:59:59Z", "2024-05-01 10:00:00", "cloud", false],
    ["local unreadable", "not a date", T1, "cloud", false],
  ])("the same host changed on both sides, %s", async (_name, localAt, cloudAt, winner, pushed) => {
    fx.lib.syncKey = "key";
    fx.lib.groups = [group("g1", T1)];
    fx.cloud.seed("groups", group("g1", T1));
    fx.lib.hosts = [host("h1", localAt, { name: "local name" })];
    fx.cloud.seed("hosts", sealedHost("h1", cloudAt, { name: "cloud name" }));
    signIn();
    await sync();
    expect(fx.lib.hosts[0].name).toBe(`${winner} name`);
    expect(fx.lib.hosts[0].username).toBe("root");
    expect(fx.cloud.pushes().length).toBe(pushed ? 1 : 0);
    expect(fx.cloud.list("hosts")[0].name).toBe(pushed ? "local name" : "cloud name");
  });

  it.each([
    ["plain username", { username: "root", hostname: seal("h1.example.test") }, true],
    ["plain hostname", { username: seal("root"), hostname: "h1.example.test" }, true],
    ["both sealed", { username: seal("root"), hostname: seal("h1.example.test") }, false],
    ["no username field", { username: undefined, hostname: seal("h1.example.test") }, true],
  ])("a cloud host with %s at equal time is pushed again: %s", async (_n, fields, again) => {
    fx.lib.syncKey = "key";
    fx.lib.hosts = [host("h1", T1)];
    fx.cloud.seed("hosts", { ...host("h1", T1), ...fields });
    signIn();
    await sync();
    const pushes = fx.cloud.pushes();
    expect(pushes.length).toBe(again ? 1 : 0);
    if (again) expect(pushes[0].hosts).toEqual([sealedHost("h1", T1)]);
  });

  it("a soft-deleted local host is not re-sealed from a plain cloud copy", async () => {
    fx.lib.syncKey = "key";
    fx.lib.hosts = [host("h1", T1, { deleted_at: T1 })];
    fx.cloud.seed("hosts", host("h1", T1));
    signIn();
    await sync();
    expect(fx.cloud.pushes()).toEqual([]);
  });

  it("a newer plain cloud host is stored and goes back up sealed as pulled, never the older local copy", async () => {
    fx.lib.syncKey = "key";
    fx.lib.hosts = [host("h1", T1, { name: "old" }), host("h2", T1, { name: "kept" })];
    fx.cloud.seed("hosts", host("h1", T2, { name: "new" }), host("h2", T1, { name: "kept" }));
    signIn();
    await sync();
    expect(fx.lib.hosts[0]).toMatchObject({ name: "new", updated_at: T2, username: "root" });
    expect(fx.cloud.list("hosts")).toEqual([
      sealedHost("h1", T2, { name: "new" }),
      sealedHost("h2", T1, { name: "kept" }),
    ]);
    expect(summary()).toContain("hosts(1↓/2↑)");
    fx.cloud.requests = [];
    await sync();
    expect(fx.cloud.requests.map((r) => r.method)).toEqual(["GET"]);
  });

  it.each([
    ["child listed before its parent", ["g-child", "g-parent"], ["g-parent", "g-child"]],
    ["a chain listed leaf first", ["g3", "g2", "g1"], ["g1", "g2", "g3"]],
    ["the parent already stored here", ["g-child"], ["g-child"]],
  ])("pulled groups are stored parents first: %s", async (_n, cloudOrder, stored) => {
    const parents: Record<string, string | null> = {
      "g-child": "g-parent",
      "g-parent": null,
      g3: "g2",
      g2: "g1",
      g1: null,
    };
    fx.lib.syncKey = "key";
    if (cloudOrder.length === 1) fx.lib.groups = [group("g-parent", T1)];
    fx.cloud.seed("groups", ...cloudOrder.map((id) => group(id, T1, { parent_id: parents[id] })));
    fx.cloud.seed("hosts", sealedHost("h1", T1, { group_id: stored[stored.length - 1] }));
    signIn();
    await sync();
    expect(failure()).toEqual([]);
    const upserted = fx.lib.bridge.calls.find((c) => c.cmd === "upsert_local_groups")!.args.groups as { id: string }[];
    expect(upserted.map((g) => g.id)).toEqual(stored);
    expect(fx.lib.hosts.map((h) => h.id)).toEqual(["h1"]);
  });

  it("nothing differs anywhere: one GET, no POST, zero counts", async () => {
    fx.lib.syncKey = "key";
    fx.lib.groups = [group("g1", T1)];
    fx.lib.hosts = [host("h1", T1)];
    fx.lib.keys = [key("k1", T1)];
    fx.cloud.seed("groups", group("g1", T1));
    fx.cloud.seed("hosts", sealedHost("h1", T1));
    fx.cloud.seed("ssh_keys", cloudKey("k1", T1));
    signIn();
    await sync();
    expect(fx.cloud.requests.map((r) => r.method)).toEqual(["GET"]);
    expect(summary()).toBe("log: [Sync] D1 sync complete — groups(0↓/0↑), hosts(0↓/0↑), keys(0↓/0↑), snippets(0↑)");
    expect(fx.lib.commands()).not.toContain("get_groups_tree");
  });

  it("pulled groups are stored before hosts, then the tree and the keys reload", async () => {
    fx.lib.syncKey = "key";
    fx.cloud.seed("groups", group("g1", T1));
    fx.cloud.seed("hosts", sealedHost("h1", T1, { group_id: "g1" }));
    fx.cloud.seed("ssh_keys", cloudKey("k1", T1), cloudKey("k2", T1));
    signIn();
    await sync();
    const cmds = fx.lib.commands();
    expect(cmds.indexOf("upsert_local_groups")).toBeLessThan(cmds.indexOf("upsert_local_hosts"));
    expect(cmds.filter((c) => c === "import_synced_key").length).toBe(2);
    expect(cmds.slice(-2)).toEqual(["get_groups_tree", "get_ssh_keys"]);
    expect(useHostStore.getState().tree[0].hosts[0].hostname).toBe("h1.example.test");
    expect(useKeyStore.getState().keys.map((k) => k.id)).toEqual(["k2", "k1"]);
    expect(summary()).toContain("groups(1↓/0↑), hosts(1↓/0↑), keys(2↓/0↑)");
  });

  it("tombstones travel like live records", async () => {
    fx.lib.syncKey = "key";
    fx.lib.groups = [group("g1", T2, { deleted_at: T2 })];
    fx.cloud.seed("groups", group("g1", T1));
    fx.cloud.seed("hosts", sealedHost("h1", T2, { deleted_at: T2 }));
    fx.lib.hosts = [host("h1", T1)];
    signIn();
    await sync();
    expect(fx.cloud.list("groups")[0].deleted_at).toBe(T2);
    expect(fx.lib.hosts[0].deleted_at).toBe(T2);
  });

  it.each([
    ["hosts", ["get_sync_key"]],
    ["groups", ["get_sync_key", "generate_sync_key", "get_local_data"]],
  ] as const)("a cloud answer without %s fails before any local change", async (kind, cmds) => {
    fx.cloud.omit.add(kind);
    fx.lib.groups = [group("g1", T1)];
    signIn();
    await sync();
    expect(fx.lib.commands()).toEqual(cmds);
    expect(fx.cloud.pushes()).toEqual([]);
    expect(failure()).toEqual([`error: [Sync] Cloudflare D1 sync failed: Cloud sync answer has no "${kind}" list`]);
  });

  it("a cloud answer without ssh_keys fails only the key step; without snippets counts as empty", async () => {
    fx.lib.syncKey = "key";
    fx.cloud.omit.add("ssh_keys");
    fx.cloud.omit.add("snippets");
    fx.lib.keys = [key("k1", T1)];
    fx.lib.groups = [group("g1", T1)];
    signIn();
    await sync();
    expect(failure()).toEqual([
      'error: [Sync] SSH Key Vault E2EE sync failed: Cloud sync answer has no "ssh_keys" list',
    ]);
    const [pushed] = fx.cloud.pushes();
    expect(pushed.ssh_keys).toEqual([]);
    expect((pushed.groups as unknown[]).length).toBe(1);
    expect(summary()).toBeDefined();
  });

  it("a failing import ends the key step; earlier imports stay counted and the rest of the sync runs", async () => {
    fx.lib.syncKey = "key";
    fx.cloud.seed("ssh_keys", cloudKey("k1", T1), cloudKey("k2", T1));
    fx.lib.keys = [key("k-local", T1)];
    fx.lib.groups = [group("g1", T1)];
    let imports = 0;
    const real = fx.lib.bridge.answers.get("import_synced_key")!;
    fx.lib.bridge.answers.set("import_synced_key", (a) => {
      if (++imports === 2) throw "Sync key mismatch";
      return real(a);
    });
    signIn();
    await sync();
    expect(failure()).toEqual(["error: [Sync] SSH Key Vault E2EE sync failed: Sync key mismatch"]);
    expect(fx.lib.commands()).not.toContain("prepare_key_for_sync");
    expect(summary()).toContain("keys(1↓/0↑)");
    expect(fx.cloud.pushes()[0].groups).toEqual(fx.lib.groups);
    expect(fx.lib.commands()).toContain("get_ssh_keys");
  });

  it("a failing preparation pushes no key at all", async () => {
    fx.lib.syncKey = "key";
    fx.lib.keys = [key("k1", T1), key("k2", T1)];
    fx.lib.bridge.answers.set("prepare_key_for_sync", (a) => {
      if (a.id === "k2") throw "No matching entry found in secure storage";
      return cloudKey(String(a.id), T1);
    });
    signIn();
    await sync();
    expect(fx.lib.commands().filter((c) => c === "prepare_key_for_sync").length).toBe(2);
    expect(fx.cloud.pushes()).toEqual([]);
    expect(failure()).toEqual([
      "error: [Sync] SSH Key Vault E2EE sync failed: No matching entry found in secure storage",
    ]);
  });

  it("a failed push keeps the local upserts; the next sync pushes the same differences", async () => {
    fx.lib.syncKey = "key";
    fx.cloud.seed("groups", group("g-cloud", T1));
    fx.lib.groups = [group("g-local", T1)];
    fx.cloud.scripted.set("POST /v1/sync", { status: 500, body: "db locked" });
    signIn();
    await sync();
    expect(fx.lib.groups.map((g) => g.id)).toEqual(["g-local", "g-cloud"]);
    expect(failure()).toEqual(["error: [Sync] Cloudflare D1 sync failed: Cloud sync push failed (500): db locked"]);
    expect(fx.lib.commands()).not.toContain("get_groups_tree");

    fx.cloud.scripted.clear();
    await sync();
    expect(fx.cloud.list("groups").map((g) => g.id)).toEqual(["g-cloud", "g-local"]);
  });

  it("a pull failure is only logged", async () => {
    fx.cloud.scripted.set("GET /v1/sync", { status: 401, body: "unauthorized" });
    signIn();
    await expect(sync()).resolves.toBeUndefined();
    expect(failure()).toEqual(["error: [Sync] Cloudflare D1 sync failed: Cloud sync pull failed (401): unauthorized"]);
    expect(fx.lib.commands()).toEqual(["get_sync_key"]);
  });

  it("snippets merge into the store and only the local-only ones go up", async () => {
    fx.lib.syncKey = "key";
    signIn();
    useSnippetStore
      .getState()
      .setSnippets([
        { id: "s1", name: "a", command: "ls", tags: [], created_at: T1, updated_at: T1, deleted_at: null },
      ]);
    await sync();
    expect((fx.cloud.pushes()[0].snippets as { id: string }[]).map((s) => s.id)).toEqual(["s1"]);
    await sync();
    expect(fx.cloud.pushes().length).toBe(1);
  });
});

describe("sync lifecycle", () => {
  it("the user id and token come from the call, else from the store", async () => {
    signIn("user-1", "store-token");
    await useHostStore.getState().syncWithCloud("user-1", async () => "given-token");
    await useHostStore.getState().syncWithCloud("user-1");
    expect(fx.cloud.requests.filter((r) => r.method === "GET").map((r) => r.headers.authorization)).toEqual([
      "Bearer given-token",
      "Bearer store-token",
    ]);
    expect(fx.logs[0]).toBe("log: [Sync] Starting 2-way Cloudflare D1 sync for user: user-1");
  });

  it("syncs asked for while one runs fold into one follow-up run; the indicator stays on until it ends", async () => {
    fx.lib.syncKey = "key";
    signIn();
    // Indicator timers of earlier tests fire first.
    await new Promise((r) => setTimeout(r, SYNC_INDICATOR_HOLD_MS + 50));
    fx.cloud.holdNextPull();
    const slow = sync();
    await vi.waitFor(() => expect(fx.cloud.requests.length).toBe(1));
    fx.lib.groups = [group("g1", T1)];
    const asked = [sync(), sync(), useHostStore.getState().pushToCloud()];
    expect(fullSyncsStarted(fx)).toBe(1);
    expect(fx.cloud.requests.length).toBe(1);
    expect(useHostStore.getState().syncing).toBe(true);
    fx.cloud.release();
    await slow;
    await Promise.all(asked);
    // The held run found g1 too and pushed it; the one follow-up found nothing left.
    expect(fx.cloud.requests.map((r) => r.method)).toEqual(["GET", "POST", "GET"]);
    expect(fullSyncsStarted(fx)).toBe(2);
    expect(useHostStore.getState().syncing).toBe(true);
    await new Promise((r) => setTimeout(r, SYNC_INDICATOR_HOLD_MS + 50));
    expect(useHostStore.getState().syncing).toBe(false);
  });

  it("a pull that never answers ends the sync as a failure and the indicator goes off", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      fx.lib.syncKey = "key";
      signIn();
      fx.cloud.holdNextPull();
      const stuck = sync();
      await vi.waitFor(() => expect(fx.cloud.requests.length).toBe(1));
      expect(useHostStore.getState().syncing).toBe(true);
      await vi.advanceTimersByTimeAsync(CLOUD_CALL_LIMIT_MS);
      await stuck;
      expect(failure()).toEqual(["error: [Sync] Cloudflare D1 sync failed: Cloud sync pull timed out after 30 s"]);
      await vi.advanceTimersByTimeAsync(SYNC_INDICATOR_HOLD_MS);
      expect(useHostStore.getState().syncing).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["a pull answered 500", "GET", { status: 500, body: "boom" }, "Cloud sync pull failed (500): boom"],
    ["a pull answered null", "GET", { status: 200, body: "null" }, 'Cloud sync answer has no "hosts" list'],
    [
      "hosts of a wrong type",
      "GET",
      { status: 200, body: '{"hosts":"x","groups":[]}' },
      'Cloud sync answer has no "hosts" list',
    ],
    [
      "malformed JSON",
      "GET",
      { status: 200, body: '{"hosts": [' },
      "Cloud sync pull failed: the answer is not valid JSON",
    ],
    ["a push answered 500", "POST", { status: 500, body: "db locked" }, "Cloud sync push failed (500): db locked"],
  ] as const)("after %s the store keeps why the sync failed until one succeeds", async (_n, method, answer, reason) => {
    fx.lib.syncKey = "key";
    fx.lib.groups = [group("g1", T1)];
    signIn();
    fx.cloud.scripted.set(`${method} /v1/sync`, answer);
    await expect(sync()).resolves.toBeUndefined();
    expect(useHostStore.getState().lastSyncFailure).toEqual(reason);
    await sync();
    expect(useHostStore.getState().lastSyncFailure).toEqual(reason);
    fx.cloud.scripted.clear();
    await sync();
    expect(useHostStore.getState().lastSyncFailure).toBeNull();
  });

  it("a failed key step counts as a failed sync; a stopped sync and the same user again keep it; another user clears it", async () => {
    fx.lib.syncKey = "key";
    fx.lib.keys = [key("k1", T1)];
    fx.lib.bridge.answers.set("prepare_key_for_sync", () => {
      throw "No matching entry found in secure storage";
    });
    signIn("user-1");
    await sync();
    const failed = "SSH Key Vault E2EE sync failed: No matching entry found in secure storage";
    expect(useHostStore.getState().lastSyncFailure).toBe(failed);
    fx.cloud.holdNextPull();
    const running = sync();
    await vi.waitFor(() => expect(fx.cloud.requests.filter((r) => r.method === "GET").length).toBe(2));
    const stopped = useHostStore.getState().stopSyncs();
    fx.cloud.release();
    await stopped;
    await running;
    useHostStore.getState().setUserId("user-1");
    expect(useHostStore.getState().lastSyncFailure).toBe(failed);
    useHostStore.getState().setUserId("user-2");
    expect(useHostStore.getState().lastSyncFailure).toBeNull();
  });

  it("a sync stops before touching the database once the user has switched", async () => {
    fx.lib.syncKey = "key";
    fx.cloud.seed("groups", group("g-of-user-1", T1));
    signIn();
    fx.cloud.holdNextPull();
    const running = sync();
    await vi.waitFor(() => expect(fx.cloud.requests.length).toBe(1));
    const stopped = useHostStore.getState().stopSyncs();
    fx.cloud.release();
    await stopped;
    await running;
    expect(fx.lib.commands()).toEqual(["get_sync_key"]);
    expect(fx.logs).toContain("warn: [Sync] Sync stopped: the signed-in user changed");
    expect(fx.cloud.pushes()).toEqual([]);
  });

  it("signing in as another user stops the earlier user's sync", async () => {
    fx.lib.syncKey = "key";
    fx.cloud.seed("groups", group("g1", T1));
    signIn("user-1");
    fx.cloud.holdNextPull();
    const running = sync();
    await vi.waitFor(() => expect(fx.cloud.requests.length).toBe(1));
    useHostStore.getState().setUserId("user-2");
    fx.cloud.release();
    await running;
    expect(fx.lib.groups).toEqual([]);
    expect(fx.lib.commands()).toEqual(["get_sync_key"]);
  });
});
