// Records as the backend, the cloud service and the stores hold them, for the unit and the
// browser tests. Each maker fills every field; `extra` overrides any of them.

/** @typedef {import("../../src/ipc/types").Group} Group */
/** @typedef {import("../../src/ipc/types").Host} Host */
/** @typedef {import("../../src/ipc/types").SshKey} SshKey */
/** @typedef {import("../../src/ipc/types").CloudSshKeyPayload} CloudSshKeyPayload */
/** @typedef {import("../../src/ipc/types").GroupTreeNode} GroupTreeNode */
/** @typedef {import("../../src/ipc/types").Snippet} Snippet */
/** @typedef {import("../../src/stores/sessionStore").SessionEntry} SessionEntry */

/** A time of the records that do not care which. */
export const T = "2024-05-01T10:00:00.000Z";

/**
 * @param {string} id
 * @param {string} updated_at
 * @param {Partial<Group>} [extra]
 * @returns {Group}
 */
export function group(id, updated_at, extra = {}) {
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

/**
 * @param {string} id
 * @param {string} updated_at
 * @param {Partial<Host>} [extra]
 * @returns {Host}
 */
export function host(id, updated_at, extra = {}) {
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

/**
 * @param {string} id
 * @param {string} updated_at
 * @param {Partial<SshKey>} [extra]
 * @returns {SshKey}
 */
export function key(id, updated_at, extra = {}) {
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

/**
 * @param {string} id
 * @param {string} updated_at
 * @returns {CloudSshKeyPayload}
 */
export function cloudKey(id, updated_at) {
  return {
    ...key(id, updated_at),
    encrypted_key_content: btoa(`sealed key ${id}`),
    encrypted_passphrase: null,
    key_nonce: btoa("nonce-12-byte"),
    passphrase_nonce: null,
  };
}

/**
 * A tree node of the group with its hosts and child groups.
 * @param {Group} group
 * @param {Host[]} [hosts]
 * @param {GroupTreeNode[]} [children]
 * @returns {GroupTreeNode}
 */
export function treeNode(group, hosts = [], children = []) {
  return { group, hosts, children };
}

/**
 * @param {string} id
 * @param {string} updated_at
 * @param {Partial<Snippet>} [extra]
 * @returns {Snippet}
 */
export function snippet(id, updated_at, extra = {}) {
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

/**
 * A session entry: connected, of host "host-{id}", named after its id.
 * @param {string} id
 * @param {Partial<SessionEntry>} [extra]
 * @returns {SessionEntry}
 */
export function sessionEntry(id, extra = {}) {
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
