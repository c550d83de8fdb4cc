// Records as the backend, the cloud service and the stores hold them, for the unit tests.
// Each maker fills every field; `extra` overrides any of them.
import type { CloudSshKeyPayload, Group, GroupTreeNode, Host, Snippet, SshKey } from "../../src/ipc/types";
import type { SessionEntry } from "../../src/stores/sessionStore";

export function group(id: string, updated_at: string, extra: Partial<Group> = {}): Group {
  return {
    id,
    name: `group ${id}`,
    parent_id: null,
    sort_order: 0,
    created_at: updated_at,
    updated_at,
    deleted_at: null,
    ...extra,
  };
}

export function host(id: string, updated_at: string, extra: Partial<Host> = {}): Host {
  return {
    id,
    group_id: "g1",
    name: `host ${id}`,
    hostname: `${id}.example.test`,
    port: 22,
    username: "root",
    auth_type: "password",
    key_path: null,
    key_id: null,
    require_biometrics: false,
    tunnel_type: "none",
    sort_order: 0,
    created_at: updated_at,
    updated_at,
    deleted_at: null,
    ...extra,
  };
}

export function key(id: string, updated_at: string, extra: Partial<SshKey> = {}): SshKey {
  return {
    id,
    name: `key ${id}`,
    username: null,
    created_at: updated_at,
    updated_at,
    deleted_at: null,
    ...extra,
  };
}

export function cloudKey(id: string, updated_at: string): CloudSshKeyPayload {
  return {
    ...key(id, updated_at),
    encrypted_key_content: btoa(`sealed key ${id}`),
    encrypted_passphrase: null,
    key_nonce: btoa("nonce-12-byte"),
    passphrase_nonce: null,
  };
}

/** A tree node of the group with its hosts and child groups. */
export function treeNode(group: Group, hosts: Host[] = [], children: GroupTreeNode[] = []): GroupTreeNode {
  return { group, hosts, children };
}

export function snippet(id: string, updated_at: string, extra: Partial<Snippet> = {}): Snippet {
  return {
    id,
    name: `name ${id}`,
    command: `echo ${id}`,
    tags: [],
    created_at: updated_at,
    updated_at,
    deleted_at: null,
    ...extra,
  };
}

/** A session entry: connected, of host "host-{id}", named after its id. */
export function sessionEntry(id: string, extra: Partial<SessionEntry> = {}): SessionEntry {
  return {
    id,
    host_id: `host-${id}`,
    hostname: `${id}.test`,
    name: id,
    status: "connected",
    require_biometrics: false,
    tunnel_type: "none",
    error: null,
    ...extra,
  };
}
