// The page's table of plugin calls: one method per plugin command the page makes,
// positional arguments turned into the command's argument object. No time limits, retries
// or wrapping. The authentication plugin's answers are records of types.ts; the shell
// plugins' own shapes are declared here.
import { invoke } from "./bridge";
import type { ClerkInitializeResult } from "./types";

export type HeaderPairs = [string, string][];

/** The request that "plugin:http|fetch" is to send. */
export interface ClientConfig {
  method: string;
  url: string;
  headers: HeaderPairs;
  data: number[] | null;
  [key: string]: unknown;
}

/** The response head that "plugin:http|fetch_send" answers. */
export interface FetchSendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: HeaderPairs;
  rid: number;
}

/** What the update plugin answers for an available update; null when there is none. */
export interface FoundUpdate {
  rid: number;
  version: string;
  body?: string | null;
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  defaultPath?: string;
}

export const PluginClient = {
  appName: () => invoke<string>("plugin:app|name"),
  appVersion: () => invoke<string>("plugin:app|version"),

  dialogOpen: (options: OpenDialogOptions) => invoke<string[] | string | null>("plugin:dialog|open", { options }),
  dialogSave: (options: SaveDialogOptions) => invoke<string | null>("plugin:dialog|save", { options }),

  shellOpen: (path: string) => invoke<null>("plugin:shell|open", { path }),

  httpFetch: (clientConfig: ClientConfig) => invoke<number>("plugin:http|fetch", { clientConfig }),
  httpFetchSend: (rid: number) => invoke<FetchSendAnswer>("plugin:http|fetch_send", { rid }),
  httpFetchReadBody: (rid: number) => invoke<unknown>("plugin:http|fetch_read_body", { rid }),
  httpFetchCancel: (rid: number) => invoke<null>("plugin:http|fetch_cancel", { rid }),

  clerkInitialize: () => invoke<ClerkInitializeResult>("plugin:clerk|initialize"),
  clerkGetClientAuthorizationHeader: () => invoke<string | null>("plugin:clerk|get_client_authorization_header"),
  clerkSetClientAuthorizationHeader: (header: string | null) =>
    invoke<null>("plugin:clerk|set_client_authorization_header", { header }),

  updaterCheck: () => invoke<FoundUpdate | null>("plugin:updater|check", {}),
  updaterDownloadAndInstall: (rid: number) => invoke<null>("plugin:updater|download_and_install", { rid }),

  /** The mobile biometric plugin; a desktop web view never calls it. */
  biometricAuthenticate: (reason: string) => invoke<null>("plugin:biometric|authenticate", { reason }),
} as const;

export type PluginClientType = typeof PluginClient;
