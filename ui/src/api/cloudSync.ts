// The page's client of the cloud service's sync API: base URL, headers, pull, push, delete.
import type { CloudSshKeyPayload, Group, Host } from "../ipc/types";
import type { Snippet } from "../stores/snippet";

/** Yields the signed-in session's token, or null when there is none. */
export type TokenGetter = () => Promise<string | null>;

/** The body of the sync API: every part a list; a push may leave parts out. */
export interface CloudSyncBundle {
  groups?: Group[];
  hosts?: Host[];
  ssh_keys?: CloudSshKeyPayload[];
  snippets?: Snippet[];
}

export type CloudRecordKind = "groups" | "hosts" | "ssh_keys" | "snippets";

export interface PullOptions {
  since?: string;
  includeKeys?: boolean;
}

export const CLOUD_URL_MISSING = "Cloud API URL is not configured (CLOUD_API_URL)";

/** The build-time cloud origin, trimmed and without one trailing "/"; empty when unset. */
export function cloudApiBaseUrl(): string {
  const url = (import.meta.env.CLOUD_API_URL ?? "").trim();
  if (!url) console.warn("CLOUD_API_URL is missing in .env");
  return url.endsWith("/") ? url.slice(0, -1) : url;
}

/** The JSON content type, plus the bearer token when the getter yields a non-empty one. */
export async function cloudAuthHeaders(getToken?: TokenGetter | null): Promise<Record<string, string>> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  const token = getToken ? await getToken() : null;
  if (token) headers.Authorization = `Bearer ${token}`;
  return headers;
}

function configuredBaseUrl(): string {
  const base = cloudApiBaseUrl();
  if (!base) throw new Error(CLOUD_URL_MISSING);
  return base;
}

async function failureText(what: string, response: Response): Promise<Error> {
  const body = await response.text().catch(() => "");
  return new Error(`${what} (${response.status}): ${body}`);
}

/** Every cloud record of the user; fails with the status and body on a non-2xx answer. */
export async function pullSync(getToken: TokenGetter | null | undefined, options: PullOptions = {}) {
  const base = configuredBaseUrl();
  const query = new URLSearchParams();
  if (typeof options.since === "string" && options.since) query.set("since", options.since);
  if (options.includeKeys === false) query.set("include_keys", "false");
  const qs = query.toString();
  const response = await fetch(`${base}/v1/sync${qs ? `?${qs}` : ""}`, {
    method: "GET",
    headers: await cloudAuthHeaders(getToken),
  });
  if (!response.ok) throw await failureText("Cloud sync pull failed", response);
  return (await response.json()) as CloudSyncBundle;
}

/** Stores each given record in the cloud under its id; answers the service's JSON reply. */
export async function pushSync(getToken: TokenGetter | null | undefined, bundle: CloudSyncBundle) {
  const base = configuredBaseUrl();
  const response = await fetch(`${base}/v1/sync`, {
    method: "POST",
    headers: await cloudAuthHeaders(getToken),
    body: JSON.stringify(bundle),
  });
  if (!response.ok) throw await failureText("Cloud sync push failed", response);
  return (await response.json()) as unknown;
}

/** Deletes one cloud record; does nothing when no cloud origin is configured. */
export async function deleteCloudRecord(
  getToken: TokenGetter | null | undefined,
  kind: CloudRecordKind,
  id: string,
): Promise<void> {
  const base = cloudApiBaseUrl();
  if (!base) return;
  const response = await fetch(`${base}/v1/sync/${kind}/${encodeURIComponent(id)}`, {
    method: "DELETE",
    headers: await cloudAuthHeaders(getToken),
  });
  if (!response.ok) throw await failureText("Cloud delete failed", response);
}
