// The page's table of backend calls: one method per command, positional arguments turned
// into the command's camelCase argument object. No time limits, retries or wrapping; a
// listing's entries are only made to cost the page less as they arrive.
import { invoke } from "./bridge";
import { sharePathsWithNames } from "./listing";
import type {
  CloudSshKeyPayload,
  Group,
  GroupTreeNode,
  Host,
  HostInput,
  LocalData,
  SessionInfo,
  SftpEntry,
  SshKey,
  SshKeyInput,
} from "./types";

export const IpcClient = {
  initializeUserSession: (userId: string) => invoke<null>("initialize_user_session", { userId }),

  getGroupsTree: () => invoke<GroupTreeNode[]>("get_groups_tree"),
  createGroup: (name: string, parentId: string | null) => invoke<Group>("create_group", { name, parentId }),
  updateGroup: (id: string, name: string) => invoke<null>("update_group", { id, name }),
  deleteGroup: (id: string) => invoke<null>("delete_group", { id }),
  moveGroup: (id: string, newParentId: string | null, newIndex: number) =>
    invoke<null>("move_group", { id, newParentId, newIndex }),

  createHost: (data: HostInput) => invoke<Host>("create_host", { data }),
  updateHost: (id: string, data: HostInput) => invoke<null>("update_host", { id, data }),
  deleteHost: (id: string) => invoke<null>("delete_host", { id }),
  moveHost: (id: string, newGroupId: string, newIndex: number) =>
    invoke<null>("move_host", { id, newGroupId, newIndex }),

  connectSsh: (hostId: string) => invoke<SessionInfo>("connect_ssh", { hostId }),
  disconnectSsh: (sessionId: string) => invoke<null>("disconnect_ssh", { sessionId }),
  sendTerminalInput: (sessionId: string, data: Uint8Array | number[]) =>
    invoke<null>("send_terminal_input", { sessionId, data }),
  resizeTerminal: (sessionId: string, cols: number, rows: number) =>
    invoke<null>("resize_terminal", { sessionId, cols, rows }),
  execSshCommand: (sessionId: string, command: string) => invoke<string>("exec_ssh_command", { sessionId, command }),

  storeCredential: (hostId: string, credential: string) => invoke<null>("store_credential", { hostId, credential }),
  deleteCredential: (hostId: string) => invoke<null>("delete_credential", { hostId }),
  hasCredential: (hostId: string) => invoke<boolean>("has_credential", { hostId }),

  sftpList: (sessionId: string, path: string) =>
    invoke<SftpEntry[]>(
      "sftp_list",
      { sessionId, path },
      { eachPart: (entries) => sharePathsWithNames(entries as SftpEntry[], path) },
    ),
  sftpMkdir: (sessionId: string, path: string) => invoke<null>("sftp_mkdir", { sessionId, path }),
  sftpDeleteFile: (sessionId: string, path: string) => invoke<null>("sftp_delete_file", { sessionId, path }),
  sftpDeleteDir: (sessionId: string, path: string) => invoke<null>("sftp_delete_dir", { sessionId, path }),
  sftpRename: (sessionId: string, oldPath: string, newPath: string) =>
    invoke<null>("sftp_rename", { sessionId, old: oldPath, new: newPath }),
  sftpDownloadFile: (sessionId: string, remote: string, local: string) =>
    invoke<null>("sftp_download_file", { sessionId, remote, local }),
  sftpUploadFile: (sessionId: string, local: string, remote: string) =>
    invoke<null>("sftp_upload_file", { sessionId, local, remote }),
  sftpReadFile: (sessionId: string, remote: string) => invoke<string>("sftp_read_file", { sessionId, remote }),
  sftpWriteFile: (sessionId: string, remote: string, content: string) =>
    invoke<null>("sftp_write_file", { sessionId, remote, content }),

  getLocalData: () => invoke<LocalData>("get_local_data"),
  upsertLocalGroups: (groups: Group[]) => invoke<null>("upsert_local_groups", { groups }),
  upsertLocalHosts: (hosts: Host[]) => invoke<null>("upsert_local_hosts", { hosts }),

  getSshKeys: () => invoke<SshKey[]>("get_ssh_keys"),
  createSshKey: (data: SshKeyInput) => invoke<SshKey>("create_ssh_key", { data }),
  updateSshKey: (id: string, data: SshKeyInput) => invoke<null>("update_ssh_key", { id, data }),
  deleteSshKey: (id: string) => invoke<null>("delete_ssh_key", { id }),

  getSyncKey: () => invoke<string | null>("get_sync_key"),
  setSyncKey: (key: string) => invoke<null>("set_sync_key", { key }),
  generateSyncKey: () => invoke<string>("generate_sync_key"),
  prepareKeyForSync: (id: string) => invoke<CloudSshKeyPayload>("prepare_key_for_sync", { id }),
  importSyncedKey: (payload: CloudSshKeyPayload) => invoke<null>("import_synced_key", { payload }),
  prepareHostsForSync: (hosts: Host[]) => invoke<Host[]>("prepare_hosts_for_sync", { hosts }),
  decryptSyncedHosts: (hosts: Host[]) => invoke<Host[]>("decrypt_synced_hosts", { hosts }),

  authenticateBiometricsDesktop: (reason: string) => invoke<boolean>("authenticate_biometrics_desktop", { reason }),
  respondHostKeyVerification: (requestId: string, trust: boolean) =>
    invoke<null>("respond_host_key_verification", { requestId, trust }),
} as const;

export type IpcClientType = typeof IpcClient;
