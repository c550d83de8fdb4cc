import { describe, expect, it, vi } from "vitest";
import type { Snippet } from "../../../src/ipc/types";
import { newSnippetId } from "../../../src/model/ids";
import { useHostStore } from "../../../src/stores/hostStore";
import { SNIPPETS_STORAGE_KEY, snippetStorageKey, useSnippetStore } from "../../../src/stores/snippetStore";
import { mergeSnippets } from "../../../src/sync/snippetMerge";
import { normalizeTimestamp } from "../../../src/sync/timestamps";
import { snippet } from "../../shared/records.mjs";
import { fullSyncsStarted, signIn, useSyncFixture } from "../support/syncFixture";

const fx = useSyncFixture();
const T1 = "2024-05-01T10:00:00.000Z";
const T2 = "2024-05-02T10:00:00.000Z";
const snip = (id: string, updated_at: string, extra: Partial<Snippet> = {}) =>
  snippet(id, updated_at, { created_at: T1, ...extra });
const store = () => useSnippetStore.getState();
const ids = (list: { id: string }[]) => list.map((s) => s.id);

describe("timestamp normalisation", () => {
  it.each([
    [Date.UTC(2024, 4, 1, 10), "2024-05-01T10:00:00.000Z"],
    ["2024-05-01 10:00:00", "2024-05-01T10:00:00Z"],
    ["2024-05-01 10:00:00Z", "2024-05-01T10:00:00Z"],
    ["2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z"],
    ["garbage", "garbage"],
    ["a b T", "a b T"],
  ])("%j becomes %j", (value, expected) => {
    expect(normalizeTimestamp(value)).toBe(expected);
  });

  it.each([[undefined], [null], [""]])("%j becomes the current time", (value) => {
    const before = Date.now();
    const ms = Date.parse(normalizeTimestamp(value));
    expect(ms).toBeGreaterThanOrEqual(before);
    expect(normalizeTimestamp(value)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });
});

describe("snippet merge", () => {
  it.each([
    ["cloud later", snip("s", T1, { name: "L" }), snip("s", T2, { name: "C" }), "C", false],
    ["local later", snip("s", T2, { name: "L" }), snip("s", T1, { name: "C" }), "L", true],
    ["equal times go to the cloud", snip("s", T1, { name: "L" }), snip("s", T1, { name: "C" }), "C", false],
    ["local unreadable", snip("s", "bad", { name: "L" }), snip("s", T1, { name: "C" }), "C", false],
    ["cloud unreadable", snip("s", T2, { name: "L" }), snip("s", "bad", { name: "C" }), "C", false],
    [
      "cloud SQLite form read as UTC",
      snip("s", "2024-05-01T10:00:01Z", { name: "L" }),
      snip("s", "2024-05-01 10:00:00", { name: "C" }),
      "L",
      true,
    ],
    [
      "cloud SQLite form, same instant",
      snip("s", T1, { name: "L" }),
      snip("s", "2024-05-01 10:00:00", { name: "C" }),
      "C",
      false,
    ],
  ])("%s", (_n, mine, theirs, winner, pushed) => {
    const r = mergeSnippets([mine], [], [theirs]);
    expect(r.snippets.map((s) => s.name)).toEqual([winner]);
    expect(r.toPush.length).toBe(pushed ? 1 : 0);
  });

  it("a snippet deleted here and edited elsewhere later comes back live", () => {
    const tomb = snip("s", T1, { deleted_at: T1 });
    const r = mergeSnippets([], [tomb], [snip("s", T2, { name: "edited" })]);
    expect(r.snippets.map((s) => s.name)).toEqual(["edited"]);
    expect(r.deletedSnippets).toEqual([]);
  });

  it("on equal times the cloud's state wins, whichever it is", () => {
    const liveHere = mergeSnippets([snip("a", T1)], [], [snip("a", T1, { deleted_at: T1 })]);
    expect([ids(liveHere.snippets), ids(liveHere.deletedSnippets)]).toEqual([[], ["a"]]);
    const deadHere = mergeSnippets([], [snip("a", T1, { deleted_at: T1 })], [snip("a", T1)]);
    expect([ids(deadHere.snippets), ids(deadHere.deletedSnippets)]).toEqual([["a"], []]);
  });

  it("a tombstone beats a live local copy of the same id; order is local ids, then cloud-only", () => {
    const r = mergeSnippets(
      [snip("a", T1), snip("b", T1)],
      [snip("a", T2, { deleted_at: T2 })],
      [snip("z", T1), snip("b", T1)],
    );
    expect(ids(r.deletedSnippets)).toEqual(["a"]);
    expect(ids(r.snippets)).toEqual(["b", "z"]);
    expect(ids(r.toPush)).toEqual(["a"]);
  });

  it("a local-only snippet goes up in ISO form, cloud-only ones are taken as they came", () => {
    const local = snip("a", "2024-05-01 10:00:00", { created_at: "", deleted_at: "2024-05-01 10:00:00" });
    const cloudOnly = snip("c", "2024-05-01 09:00:00");
    const r = mergeSnippets([], [local], [cloudOnly]);
    expect(r.toPush).toEqual([
      {
        ...local,
        created_at: expect.stringMatching(/Z$/),
        updated_at: "2024-05-01T10:00:00Z",
        deleted_at: "2024-05-01T10:00:00Z",
      },
    ]);
    expect(r.snippets).toEqual([cloudOnly]);
  });
});

describe("snippet store actions", () => {
  it("adding without tags stores an empty list, last in the list, with a UUID", () => {
    store().setSnippets([snip("first", T1)]);
    store().addSnippet("n", "uptime");
    const added = store().snippets[1];
    expect(added).toMatchObject({ name: "n", command: "uptime", tags: [], deleted_at: null });
    expect(added.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(added.created_at).toBe(added.updated_at);
  });

  it("without the random UUID facility the id is up to 9 base-36 characters", () => {
    const real = crypto.randomUUID;
    Object.defineProperty(crypto, "randomUUID", { value: undefined, configurable: true });
    try {
      expect(newSnippetId()).toMatch(/^[0-9a-z]{1,9}$/);
    } finally {
      Object.defineProperty(crypto, "randomUUID", { value: real, configurable: true });
    }
  });

  it("updating keeps old tags unless new ones are given and clears deleted_at", () => {
    store().setSnippets([snip("a", T1, { tags: ["x"] })]);
    store().updateSnippet("a", "n2", "c2");
    expect(store().snippets[0]).toMatchObject({ name: "n2", command: "c2", tags: ["x"], deleted_at: null });
    expect(store().snippets[0].updated_at).not.toBe(T1);
    store().updateSnippet("a", "n3", "c3", []);
    expect(store().snippets[0].tags).toEqual([]);
  });

  it("an update of an unknown id changes nothing but still starts a sync", async () => {
    signIn();
    store().setSnippets([snip("a", T1)]);
    store().updateSnippet("nope", "n", "c");
    expect(store().snippets).toEqual([snip("a", T1)]);
    await vi.waitFor(() => expect(fx.cloud.requests[0]).toMatchObject({ method: "GET", query: {} }));
  });

  it("deleting twice leaves one tombstone and starts no sync", async () => {
    store().setSnippets([snip("a", T1), snip("b", T1)]);
    await store().deleteSnippet("a");
    store().setSnippets([...store().snippets, snip("a", T1)]);
    await store().deleteSnippet("a");
    expect(ids(store().snippets)).toEqual(["b"]);
    expect(store().deletedSnippets.length).toBe(1);
    expect(store().deletedSnippets[0].deleted_at).toBe(store().deletedSnippets[0].updated_at);
    expect(fullSyncsStarted(fx)).toBe(0);
    expect(fx.lib.commands()).toEqual([]);
  });

  it("deleting an unknown id signed in changes nothing locally but sends the cloud delete", async () => {
    signIn();
    store().setSnippets([snip("a", T1)]);
    await store().deleteSnippet("ghost id");
    expect(ids(store().snippets)).toEqual(["a"]);
    expect(store().deletedSnippets).toEqual([]);
    expect(fx.cloud.requests.map((r) => `${r.method} ${r.path}`)).toEqual(["DELETE /v1/sync/snippets/ghost%20id"]);
  });

  it("a failed cloud delete is only logged", async () => {
    fx.cloud.scripted.set("DELETE /v1/sync/snippets/a", { status: 500, body: "x" });
    store().setSnippets([snip("a", T1)]);
    signIn();
    await expect(store().deleteSnippet("a")).resolves.toBeUndefined();
    expect(fx.logs).toContain("error: [Sync] Failed immediate snippet delete: Cloud delete failed (500): x");
  });

  it("the guest's changes stay local", async () => {
    store().addSnippet("n", "c");
    await store().deleteSnippet(store().snippets[0].id);
    expect(fullSyncsStarted(fx)).toBe(0);
    expect(fx.cloud.requests).toEqual([]);
  });

  it("the snippet-only sync pulls without keys and pushes only snippets, once", async () => {
    store().setSnippets([snip("a", T1)]);
    fx.cloud.seed("snippets", snip("c", T1));
    await store().syncWithCloud("user-1", async () => "tok");
    expect(fx.cloud.requests[0]).toMatchObject({ method: "GET", query: { include_keys: "false" } });
    expect(fx.cloud.pushes()).toEqual([{ snippets: [snip("a", T1)] }]);
    expect(ids(store().snippets)).toEqual(["a", "c"]);
    await store().syncWithCloud("user-1", async () => "tok");
    expect(fx.cloud.pushes().length).toBe(1);
  });

  it("the snippet-only sync logs failures and never fails", async () => {
    fx.cloud.scripted.set("GET /v1/sync", { status: 500, body: "down" });
    await expect(store().syncWithCloud("user-1", null)).resolves.toBeUndefined();
    expect(fx.logs).toContain("error: [Sync] Snippets D1 sync failed: Cloud sync pull failed (500): down");
  });
});

describe("snippet persistence", () => {
  /** A fresh page: the store module loaded anew from what local storage holds. */
  async function reloadPage() {
    vi.resetModules();
    return (await import("../../../src/stores/snippetStore")).useSnippetStore;
  }

  it("writes the exact local-storage form, and a reload restores snippets and tombstones", async () => {
    store().setSnippets([snip("a", T1), snip("b", T1)]);
    await store().deleteSnippet("b");
    const stored = JSON.parse(localStorage.getItem(SNIPPETS_STORAGE_KEY)!);
    expect(Object.keys(stored)).toEqual(["state", "version"]);
    expect(stored.version).toBe(0);
    expect(Object.keys(stored.state)).toEqual(["snippets", "deletedSnippets"]);
    const again = await reloadPage();
    expect(again.getState().snippets).toEqual([snip("a", T1)]);
    expect(ids(again.getState().deletedSnippets)).toEqual(["b"]);
  });

  it.each([
    ["version 1", JSON.stringify({ state: { snippets: [snip("a", T1)], deletedSnippets: [] }, version: 1 }), true],
    ["unreadable JSON", "{not json", false],
    ["lists of the wrong type", JSON.stringify({ state: { snippets: "x", deletedSnippets: 3 }, version: 0 }), false],
  ])("an entry with %s yields an empty store", async (_n, text, logged) => {
    localStorage.setItem(SNIPPETS_STORAGE_KEY, text);
    const again = await reloadPage();
    expect(again.getState().snippets).toEqual([]);
    expect(again.getState().deletedSnippets).toEqual([]);
    expect(fx.logs.some((l) => l.startsWith("error:"))).toBe(logged);
  });

  it("a full storage keeps the change in memory and fails the action before its sync", async () => {
    signIn();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    expect(() => store().addSnippet("n", "c")).toThrow("The quota has been exceeded.");
    expect(store().snippets.length).toBe(1);
    expect(fullSyncsStarted(fx)).toBe(0);
    expect(fx.cloud.requests).toEqual([]);
  });

  it("unreachable storage: the store works in memory and warns at each change", async () => {
    const descriptor = Object.getOwnPropertyDescriptor(window, "localStorage")!;
    Object.defineProperty(window, "localStorage", {
      configurable: true,
      get() {
        throw new DOMException("denied", "SecurityError");
      },
    });
    try {
      const again = await reloadPage();
      again.getState().addSnippet("n", "c");
      again.getState().setSnippets([]);
      expect(again.getState().snippets).toEqual([]);
      expect(fx.logs.filter((l) => l.startsWith("warn:")).length).toBe(2);
    } finally {
      Object.defineProperty(window, "localStorage", descriptor);
    }
  });
});

describe("snippets per user", () => {
  const names = () => store().snippets.map((s) => s.name);
  const storedNames = (userId: string | null) =>
    (JSON.parse(localStorage.getItem(snippetStorageKey(userId)) ?? "null")?.state.snippets ?? []).map(
      (s: Snippet) => s.name,
    );
  const signOut = () => useHostStore.getState().setUserId(null);

  it("each user sees only their own snippets, the guest's under the plain key", () => {
    const steps: [string, () => void, string[]][] = [
      ["guest adds", () => store().addSnippet("guest's", "c"), ["guest's"]],
      ["user-1 signs in", () => signIn("user-1"), []],
      ["user-1 adds", () => store().addSnippet("one's", "c"), ["one's"]],
      ["signs out", signOut, ["guest's"]],
      ["user-2 signs in", () => signIn("user-2"), []],
      ["user-1 again", () => signIn("user-1"), ["one's"]],
    ];
    for (const [step, act, shown] of steps) {
      act();
      expect([step, names()]).toEqual([step, shown]);
    }
    expect(storedNames(null)).toEqual(["guest's"]);
    expect(snippetStorageKey(null)).toBe("tarvix-snippets-storage");
    expect(storedNames("user-1")).toEqual(["one's"]);
    expect(storedNames("user-2")).toEqual([]);
  });

  it("a tombstone stays with its user", async () => {
    signIn("user-1");
    store().setSnippets([snip("a", T1)]);
    await store().deleteSnippet("a");
    signOut();
    expect(store().deletedSnippets).toEqual([]);
    signIn("user-1");
    expect(ids(store().deletedSnippets)).toEqual(["a"]);
  });

  it("a full sync still pulling when the user changes neither merges nor uploads the next user's snippets", async () => {
    fx.lib.syncKey = "key";
    fx.cloud.seed("snippets", snip("of-user-1", T1));
    signIn("user-1", "tok-1");
    fx.cloud.holdNextPull();
    const running = useHostStore.getState().syncWithCloud("user-1");
    await vi.waitFor(() => expect(fx.cloud.requests.length).toBe(1));
    signIn("user-2", "tok-2");
    store().setSnippets([snip("of-user-2", T1)]);
    fx.cloud.release();
    await running;
    expect(ids(store().snippets)).toEqual(["of-user-2"]);
    expect(fx.cloud.pushes()).toEqual([]);
  });

  it("the snippet-only sync of a user who signed out meanwhile merges nothing", async () => {
    fx.cloud.seed("snippets", snip("of-user-1", T1));
    signIn("user-1", "tok-1");
    fx.cloud.holdNextPull();
    const running = store().syncWithCloud("user-1", async () => "tok-1");
    await vi.waitFor(() => expect(fx.cloud.requests.length).toBe(1));
    signOut();
    store().setSnippets([snip("guest's", T1)]);
    fx.cloud.release();
    await running;
    expect(ids(store().snippets)).toEqual(["guest's"]);
    expect(fx.cloud.pushes()).toEqual([]);
    signIn("user-1");
    expect(store().snippets).toEqual([]);
  });
});
