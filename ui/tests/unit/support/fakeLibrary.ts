// A small in-memory backend library behind the fake bridge: groups, hosts, keys and the sync
// key, answering the library and sync commands the stores call. Sealing is a visible
// stand-in ("enc:v1:" and base64) so tests can tell sealed fields from plain ones.
import type { CloudSshKeyPayload, Group, GroupTreeNode, Host, SshKey } from "../../../src/ipc/types";
import { FakeBridge } from "./fakeBridge";
import { cloudKey, key } from "../../shared/records.mjs";

export const SEAL = "enc:v1:";
export const seal = (text: string) => SEAL + btoa(text);
const open = (text: string) => (text.startsWith(SEAL) ? atob(text.slice(SEAL.length)) : text);

export class FakeLibrary {
  groups: Group[] = [];
  hosts: Host[] = [];
  keys: SshKey[] = [];
  syncKey: string | null = null;
  /** Commands that fail with the given text. */
  failing = new Map<string, string>();
  readonly bridge = new FakeBridge();

  constructor() {
    const b = this.bridge.answers;
    const answer = (cmd: string, fn: (args: Record<string, unknown>) => unknown) =>
      b.set(cmd, (args) => {
        const failure = this.failing.get(cmd);
        if (failure !== undefined) throw failure;
        return fn(args);
      });
    answer("plugin:app|name", () => "Tarvix");
    answer("plugin:app|version", () => "1.3.1");
    answer("get_groups_tree", () => this.tree(null));
    answer("get_local_data", () => structuredClone({ groups: this.groups, hosts: this.hosts, ssh_keys: this.keys }));
    answer("upsert_local_groups", (a) => {
      // Row by row in one transaction, as the database does: a parent must exist first.
      let groups = this.groups;
      for (const g of a.groups as Group[]) {
        if (g.parent_id !== null && !groups.some((p) => p.id === g.parent_id)) throw "FOREIGN KEY constraint failed";
        groups = upsert(groups, [g]);
      }
      this.groups = groups;
      return null;
    });
    answer("upsert_local_hosts", (a) => {
      this.hosts = upsert(this.hosts, a.hosts as Host[]);
      return null;
    });
    answer("get_ssh_keys", () => [...this.keys].reverse().filter((k) => !k.deleted_at));
    answer("create_ssh_key", (a) => {
      const data = a.data as { name: string };
      const made = key(`k${this.keys.length + 1}`, new Date().toISOString(), { name: data.name });
      this.keys.push(made);
      return made;
    });
    answer("update_ssh_key", () => null);
    answer("delete_ssh_key", (a) => {
      const now = new Date().toISOString();
      this.keys = this.keys.map((k) => (k.id === a.id ? { ...k, updated_at: now, deleted_at: now } : k));
      return null;
    });
    answer("get_sync_key", () => this.syncKey);
    answer("generate_sync_key", () => (this.syncKey = btoa("k".repeat(32))));
    answer("prepare_hosts_for_sync", (a) =>
      (a.hosts as Host[]).map((h) => ({ ...h, username: seal(h.username), hostname: seal(h.hostname) })),
    );
    answer("decrypt_synced_hosts", (a) => {
      if (!this.syncKey) throw "Sync key not configured";
      return (a.hosts as Host[]).map((h) => ({
        ...h,
        username: open(h.username),
        hostname: open(h.hostname),
      }));
    });
    answer("prepare_key_for_sync", (a) => {
      const k = this.keys.find((x) => x.id === a.id);
      if (!k) throw `SSH key not found: ${a.id}`;
      return { ...cloudKey(k.id, k.updated_at), name: k.name, deleted_at: k.deleted_at };
    });
    answer("import_synced_key", (a) => {
      const p = a.payload as CloudSshKeyPayload;
      this.keys = upsert(this.keys, [key(p.id, p.updated_at, { name: p.name, deleted_at: p.deleted_at })]);
      return null;
    });
  }

  install(): this {
    this.bridge.install();
    return this;
  }

  /** The commands called, in order. */
  commands(): string[] {
    return this.bridge.calls.map((c) => c.cmd);
  }

  private tree(parent: string | null): GroupTreeNode[] {
    return this.groups
      .filter((g) => g.parent_id === parent && !g.deleted_at)
      .map((g) => ({
        group: g,
        children: this.tree(g.id),
        hosts: this.hosts.filter((h) => h.group_id === g.id && !h.deleted_at),
      }));
  }
}

function upsert<T extends { id: string }>(list: T[], records: T[]): T[] {
  const next = [...list];
  for (const r of records) {
    const i = next.findIndex((x) => x.id === r.id);
    if (i >= 0) next[i] = r;
    else next.push(r);
  }
  return next;
}
