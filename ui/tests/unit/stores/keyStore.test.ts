import { describe, expect, it, vi } from "vitest";
import type { SshKeyInput } from "../../../src/ipc/types";
import { useCurrentUser } from "../../../src/stores/currentUser";
import { useHostStore } from "../../../src/stores/hostStore";
import { useKeyStore } from "../../../src/stores/keyStore";
import { key } from "../../shared/records.mjs";
import { fullSyncsStarted, signIn, useSyncFixture } from "../support/syncFixture";

const fx = useSyncFixture();
const T1 = "2024-05-01T10:00:00.000Z";
const input: SshKeyInput = { name: "deploy", private_key: "-----BEGIN OPENSSH PRIVATE KEY-----" };
const store = () => useKeyStore.getState();

describe("key store", () => {
  it("loadKeys answers the list; a failure lands in error and never throws", async () => {
    fx.lib.keys = [key("k1", T1), key("k2", T1)];
    await store().loadKeys();
    expect(store().keys.map((k) => k.id)).toEqual(["k2", "k1"]);
    fx.lib.failing.set("get_ssh_keys", "Database not initialized. Please log in.");
    await expect(store().loadKeys()).resolves.toBeUndefined();
    expect(store()).toMatchObject({ error: "Database not initialized. Please log in.", loading: false });
  });

  it("creating a key puts it first before the sync starts", async () => {
    useKeyStore.setState({ keys: [key("old", T1)] });
    fx.lib.bridge.answers.set("create_ssh_key", () => key("new", T1));
    let keysWhenSyncStarted: string[] = [];
    const real = fx.lib.bridge.answers.get("get_sync_key")!;
    fx.lib.bridge.answers.set("get_sync_key", (a) => {
      keysWhenSyncStarted = store().keys.map((k) => k.id);
      return real(a);
    });
    signIn();
    await expect(store().createKey(input)).resolves.toMatchObject({ id: "new" });
    expect(store().keys.map((k) => k.id)).toEqual(["new", "old"]);
    expect(store().loading).toBe(false);
    await vi.waitFor(() => expect(keysWhenSyncStarted).toEqual(["new", "old"]));
  });

  it("updating reloads the list and then starts a sync", async () => {
    fx.lib.bridge.answers.set("update_ssh_key", () => null);
    signIn();
    await store().updateKey("k1", input);
    expect(fx.lib.commands().slice(0, 3)).toEqual(["update_ssh_key", "get_ssh_keys", "get_sync_key"]);
  });

  it.each([
    ["createKey", "create_ssh_key", () => store().createKey(input)],
    ["updateKey", "update_ssh_key", () => store().updateKey("k1", input)],
    ["deleteKey", "delete_ssh_key", () => store().deleteKey("k1")],
  ])("%s: a failing command sets error, clears loading and fails; nothing syncs", async (_n, cmd, action) => {
    useKeyStore.setState({ keys: [key("k1", T1)] });
    fx.lib.failing.set(cmd, "Key name must not be empty");
    signIn();
    await expect(action()).rejects.toBe("Key name must not be empty");
    expect(store()).toMatchObject({ error: "Key name must not be empty", loading: false });
    expect(store().keys.map((k) => k.id)).toEqual(["k1"]);
    expect(fullSyncsStarted(fx)).toBe(0);
    expect(fx.lib.commands()).toEqual([cmd]);
    expect(fx.cloud.requests).toEqual([]);
  });

  it("deleting as the guest makes no cloud call and starts no sync", async () => {
    useKeyStore.setState({ keys: [key("k1", T1), key("k2", T1)] });
    fx.lib.bridge.answers.set("delete_ssh_key", () => null);
    await store().deleteKey("k1");
    expect(fullSyncsStarted(fx)).toBe(0);
    expect(store().keys.map((k) => k.id)).toEqual(["k2"]);
    expect(fx.lib.commands()).toEqual(["delete_ssh_key"]);
    expect(fx.cloud.requests).toEqual([]);
  });

  it("deleting signed in sends the cloud delete, then syncs; a failed delete is only logged", async () => {
    fx.lib.bridge.answers.set("delete_ssh_key", () => null);
    signIn();
    await store().deleteKey("k/1");
    await vi.waitFor(() =>
      expect(fx.cloud.requests.map((r) => `${r.method} ${r.path}`).slice(0, 2)).toEqual([
        "DELETE /v1/sync/ssh_keys/k%2F1",
        "GET /v1/sync",
      ]),
    );
    await useHostStore.getState().stopSyncs();

    fx.cloud.requests = [];
    fx.cloud.scripted.set("DELETE /v1/sync/ssh_keys/k2", { status: 502, body: "bad gateway" });
    await store().deleteKey("k2");
    expect(fx.logs).toContain(
      "error: [Sync] Failed immediate cloud delete for SSH key: Cloud delete failed (502): bad gateway",
    );
    await vi.waitFor(() => expect(fx.cloud.requests.map((r) => r.method)).toContain("GET"));
    expect(useCurrentUser.getState().userId).toBe("user-1");
  });
});
