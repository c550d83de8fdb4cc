// Every IpcClient method with sample arguments, the command it must call and the argument
// object it must send. Shared by the unit tests and the browser tests.
import type { IpcClient } from "../../src/ipc/IpcClient";

export type IpcMethod = keyof typeof IpcClient;

const host = {
  group_id: "g",
  name: "n",
  hostname: "h",
  port: 22,
  username: "u",
  auth_type: "password",
  require_biometrics: false,
  tunnel_type: "none",
} as const;
const payload = { id: "k" } as never;

// [method, positional arguments, command, argument object]
export const ipcTable: [IpcMethod, unknown[], string, Record<string, unknown>][] = [
  ["initializeUserSession", ["local"], "initialize_user_session", { userId: "local" }],
  ["getGroupsTree", [], "get_groups_tree", {}],
  ["createGroup", ["Web", null], "create_group", { name: "Web", parentId: null }],
  ["updateGroup", ["g1", "Db"], "update_group", { id: "g1", name: "Db" }],
  ["deleteGroup", ["g1"], "delete_group", { id: "g1" }],
  ["moveGroup", ["g1", "g2", 3], "move_group", { id: "g1", newParentId: "g2", newIndex: 3 }],
  ["createHost", [host], "create_host", { data: host }],
  ["updateHost", ["h1", host], "update_host", { id: "h1", data: host }],
  ["deleteHost", ["h1"], "delete_host", { id: "h1" }],
  ["moveHost", ["h1", "g2", 0], "move_host", { id: "h1", newGroupId: "g2", newIndex: 0 }],
  ["connectSsh", ["h1"], "connect_ssh", { hostId: "h1" }],
  ["disconnectSsh", ["s1"], "disconnect_ssh", { sessionId: "s1" }],
  ["sendTerminalInput", ["s1", [104, 105]], "send_terminal_input", { sessionId: "s1", data: [104, 105] }],
  ["resizeTerminal", ["s1", 80, 24], "resize_terminal", { sessionId: "s1", cols: 80, rows: 24 }],
  ["execSshCommand", ["s1", "uptime"], "exec_ssh_command", { sessionId: "s1", command: "uptime" }],
  ["storeCredential", ["h1", "pw"], "store_credential", { hostId: "h1", credential: "pw" }],
  ["deleteCredential", ["h1"], "delete_credential", { hostId: "h1" }],
  ["hasCredential", ["h1"], "has_credential", { hostId: "h1" }],
  ["sftpList", ["s1", "/"], "sftp_list", { sessionId: "s1", path: "/" }],
  ["sftpMkdir", ["s1", "/d"], "sftp_mkdir", { sessionId: "s1", path: "/d" }],
  ["sftpDeleteFile", ["s1", "/f"], "sftp_delete_file", { sessionId: "s1", path: "/f" }],
  ["sftpDeleteDir", ["s1", "/d"], "sftp_delete_dir", { sessionId: "s1", path: "/d" }],
  ["sftpRename", ["s1", "/a", "/b"], "sftp_rename", { sessionId: "s1", old: "/a", new: "/b" }],
  ["sftpDownloadFile", ["s1", "/r", "/l"], "sftp_download_file", { sessionId: "s1", remote: "/r", local: "/l" }],
  [
    "sftpUploadFile",
    ["s1", "C:\\a.txt", "/tmp/a.txt"],
    "sftp_upload_file",
    { sessionId: "s1", local: "C:\\a.txt", remote: "/tmp/a.txt" },
  ],
  ["sftpReadFile", ["s1", "/r"], "sftp_read_file", { sessionId: "s1", remote: "/r" }],
  ["sftpWriteFile", ["s1", "/r", "x"], "sftp_write_file", { sessionId: "s1", remote: "/r", content: "x" }],
  ["getLocalData", [], "get_local_data", {}],
  ["upsertLocalGroups", [[]], "upsert_local_groups", { groups: [] }],
  ["upsertLocalHosts", [[]], "upsert_local_hosts", { hosts: [] }],
  ["getSshKeys", [], "get_ssh_keys", {}],
  ["createSshKey", [{ name: "k", private_key: "p" }], "create_ssh_key", { data: { name: "k", private_key: "p" } }],
  [
    "updateSshKey",
    ["k1", { name: "k", private_key: "p" }],
    "update_ssh_key",
    { id: "k1", data: { name: "k", private_key: "p" } },
  ],
  ["deleteSshKey", ["k1"], "delete_ssh_key", { id: "k1" }],
  ["getSyncKey", [], "get_sync_key", {}],
  ["setSyncKey", ["abc="], "set_sync_key", { key: "abc=" }],
  ["generateSyncKey", [], "generate_sync_key", {}],
  ["prepareKeyForSync", ["k1"], "prepare_key_for_sync", { id: "k1" }],
  ["importSyncedKey", [payload], "import_synced_key", { payload }],
  ["prepareHostsForSync", [[]], "prepare_hosts_for_sync", { hosts: [] }],
  ["decryptSyncedHosts", [[]], "decrypt_synced_hosts", { hosts: [] }],
  ["authenticateBiometricsDesktop", ["why"], "authenticate_biometrics_desktop", { reason: "why" }],
  ["respondHostKeyVerification", ["r1", true], "respond_host_key_verification", { requestId: "r1", trust: true }],
];
