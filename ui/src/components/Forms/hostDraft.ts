// The host form's draft: what the user has typed, how it is filled from a saved host, and the
// record a save sends.
import type { AuthType, GroupTreeNode, Host, HostInput, SshKey, TunnelType } from "../../ipc/types";
import type { SelectOption } from "./SearchableSelect";

export type KeyStorageMode = "vault" | "path";

export interface HostDraft {
  name: string;
  hostname: string;
  port: number;
  username: string;
  authType: AuthType;
  password: string;
  keyPath: string;
  requireBiometrics: boolean;
  tunnelType: TunnelType;
  groupId: string;
  keyStorageMode: KeyStorageMode;
  keyId: string;
}

/** A new host's draft, in the given group when there is one. */
export function emptyDraft(groupId = ""): HostDraft {
  return {
    name: "",
    hostname: "",
    port: 22,
    username: "",
    authType: "password",
    password: "",
    keyPath: "",
    requireBiometrics: false,
    tunnelType: "none",
    groupId,
    keyStorageMode: "vault",
    keyId: "",
  };
}

/** The fields a saved host fills in; the password and (without a vault key) the key choice stay. */
export function fieldsOfHost(h: Host): Partial<HostDraft> {
  return {
    name: h.name,
    hostname: h.hostname,
    port: h.port,
    username: h.username,
    authType: h.auth_type,
    keyPath: h.key_path ?? "",
    requireBiometrics: h.require_biometrics ?? false,
    tunnelType: h.tunnel_type ?? "none",
    groupId: h.group_id,
    ...(h.key_id ? { keyStorageMode: "vault", keyId: h.key_id } : { keyStorageMode: h.key_path ? "path" : "vault" }),
  };
}

/** Whether a save may run: every required text given and a group chosen; the backend checks the port. */
export function draftComplete(d: HostDraft): boolean {
  return !!d.name.trim() && !!d.hostname.trim() && !!d.username.trim() && !!d.groupId;
}

/** The record a save sends: texts trimmed, only the key source the authentication uses. */
export function hostInputOf(d: HostDraft): HostInput {
  const useKey = d.authType === "key";
  return {
    group_id: d.groupId,
    name: d.name.trim(),
    hostname: d.hostname.trim(),
    username: d.username.trim(),
    port: d.port,
    auth_type: d.authType,
    key_path: useKey && d.keyStorageMode === "path" && d.keyPath.trim() ? d.keyPath.trim() : null,
    key_id: useKey && d.keyStorageMode === "vault" && d.keyId ? d.keyId : null,
    require_biometrics: d.requireBiometrics,
    tunnel_type: d.tunnelType,
  };
}

/** Every group depth first, a group before its children. */
export function groupOptions(nodes: readonly GroupTreeNode[], depth = 0, into: SelectOption[] = []): SelectOption[] {
  for (const node of nodes) {
    into.push({ id: node.group.id, name: node.group.name, depth });
    groupOptions(node.children, depth + 1, into);
  }
  return into;
}

/** Every key in store order, named with its default user in parentheses when it has one. */
export function keyOptions(keys: readonly SshKey[]): SelectOption[] {
  return keys.map((k) => ({ id: k.id, name: k.username ? `${k.name} (${k.username})` : k.name, depth: 0 }));
}
