// The records the backend and the cloud service exchange with the page, in their JSON form.

export type AuthType = "password" | "key" | "agent";
export type TunnelType = "none" | "cloudflare";
export type SessionStatus = "connecting" | "connected" | "disconnected";

export interface Host {
  id: string;
  group_id: string;
  name: string;
  hostname: string;
  port: number;
  username: string;
  auth_type: AuthType;
  key_path: string | null;
  key_id: string | null;
  require_biometrics: boolean;
  tunnel_type: TunnelType;
  sort_order: number;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export interface HostInput {
  group_id: string;
  name: string;
  hostname: string;
  port: number;
  username: string;
  auth_type: AuthType;
  key_path?: string | null;
  key_id?: string | null;
  require_biometrics: boolean;
  tunnel_type: TunnelType;
}

export interface Group {
  id: string;
  name: string;
  parent_id: string | null;
  sort_order: number;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export interface GroupTreeNode {
  group: Group;
  children: GroupTreeNode[];
  hosts: Host[];
}

export interface SshKey {
  id: string;
  name: string;
  username: string | null;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export interface SshKeyInput {
  name: string;
  username?: string | null;
  private_key: string;
  passphrase?: string | null;
}

export interface CloudSshKeyPayload {
  id: string;
  name: string;
  username: string | null;
  encrypted_key_content: string | null;
  encrypted_passphrase: string | null;
  key_nonce: string | null;
  passphrase_nonce: string | null;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export interface LocalData {
  groups: Group[];
  hosts: Host[];
  ssh_keys: SshKey[];
}

export interface SessionInfo {
  id: string;
  host_id: string;
  hostname: string;
  name: string;
  status: SessionStatus;
  require_biometrics: boolean;
  tunnel_type: TunnelType;
}

export interface SftpEntry {
  name: string;
  path: string;
  is_dir: boolean;
  size: number;
  modified: number | null;
}

export interface SessionStatusEvent {
  session_id: string;
  status: SessionStatus;
  error: string | null;
}

export interface SessionOutputEvent {
  session_id: string;
  /** The received bytes; the bridge hands them over as a typed array. */
  data: Uint8Array;
}

export interface HostKeyVerifyEvent {
  request_id: string;
  session_id: string;
  host: string;
  algorithm: string;
  fingerprint: string;
  status: "unknown" | "mismatch";
  expected_fingerprint: string | null;
}

/** A host-key question that nobody waits for any more. */
export interface HostKeyWithdrawnEvent {
  request_id: string;
}

/** What a session that is setting up waits for from its server, as the page shows it. */
export interface SessionWaitingEvent {
  session_id: string;
  waiting_for: string;
}

/** An object of the authentication service, carried as the service wrote it. */
export type ApiObject = Record<string, unknown>;

export interface ClerkAuthEventPayload {
  client: ApiObject;
  session: ApiObject | null;
  user: ApiObject | null;
  organization: ApiObject | null;
}

export interface ClerkAuthEvent {
  /** The sender's tag: the window's label, or the native side's own. */
  source: string;
  payload: ClerkAuthEventPayload;
}

export interface ClerkInitializeResult {
  environment: ApiObject;
  client: ApiObject;
  publishableKey: string;
}

/** Every event between the backend and the page: its name ("{}" is the id of the session it
 *  concerns) and its payload. */
export interface BridgeEvents {
  "ssh-status:{}": SessionStatusEvent;
  "ssh-output:{}": SessionOutputEvent;
  "ssh-host-key-verify": HostKeyVerifyEvent;
  "ssh-host-key-withdrawn": HostKeyWithdrawnEvent;
  "ssh-waiting:{}": SessionWaitingEvent;
  "plugin-clerk-auth-cb": ClerkAuthEvent;
}

/** A command snippet, kept in the page and in the cloud service only. */
export interface Snippet {
  id: string;
  name: string;
  command: string;
  tags: string[];
  /** ISO-8601 UTC with milliseconds. */
  created_at: string;
  updated_at: string;
  /** Set only on a tombstone. */
  deleted_at: string | null;
}
