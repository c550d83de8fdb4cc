// Every PluginClient method with sample arguments, the command it must call and the
// argument object it must send.
import type { PluginClient } from "../../src/ipc/PluginClient";

export type PluginMethod = keyof typeof PluginClient;

const clientConfig = { method: "GET", url: "https://a.test/", headers: [], data: null };

// [method, positional arguments, command, argument object]
export const pluginTable: [PluginMethod, unknown[], string, Record<string, unknown>][] = [
  ["appName", [], "plugin:app|name", {}],
  ["appVersion", [], "plugin:app|version", {}],
  [
    "dialogOpen",
    [{ multiple: true, directory: false }],
    "plugin:dialog|open",
    { options: { multiple: true, directory: false } },
  ],
  ["dialogSave", [{ defaultPath: "a.txt" }], "plugin:dialog|save", { options: { defaultPath: "a.txt" } }],
  ["shellOpen", ["https://a.test/"], "plugin:shell|open", { path: "https://a.test/" }],
  ["httpFetch", [clientConfig], "plugin:http|fetch", { clientConfig }],
  ["httpFetchSend", [7], "plugin:http|fetch_send", { rid: 7 }],
  ["httpFetchReadBody", [7], "plugin:http|fetch_read_body", { rid: 7 }],
  ["httpFetchCancel", [7], "plugin:http|fetch_cancel", { rid: 7 }],
  ["clerkInitialize", [], "plugin:clerk|initialize", {}],
  ["clerkGetClientAuthorizationHeader", [], "plugin:clerk|get_client_authorization_header", {}],
  [
    "clerkSetClientAuthorizationHeader",
    ["Bearer x"],
    "plugin:clerk|set_client_authorization_header",
    { header: "Bearer x" },
  ],
  ["updaterCheck", [], "plugin:updater|check", {}],
  ["updaterDownloadAndInstall", [3], "plugin:updater|download_and_install", { rid: 3 }],
  ["biometricAuthenticate", ["why"], "plugin:biometric|authenticate", { reason: "why" }],
];
