// The page's client of the cloud service's sync API: base URL, headers, pull, push, delete.
import type { CloudSshKeyPayload, Group, Host, Snippet } from "../ipc/types";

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

/** Ends a call early: a caller's abort, and the time limit of every call. */
export interface CallOptions {
  signal?: AbortSignal;
  /** Defaults to CLOUD_CALL_LIMIT_MS. */
  timeLimitMs?: number;
}

export interface PullOptions extends CallOptions {
  since?: string;
  includeKeys?: boolean;
}

/** How long one cloud call may take, answer body included. */
export const CLOUD_CALL_LIMIT_MS = 30_000;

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

/** The answer's JSON; an answer that is not JSON fails as "{what} failed: the answer is not valid JSON". */
async function answerJson(what: string, response: Response): Promise<unknown> {
  const text = await response.text();
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new Error(`${what} failed: the answer is not valid JSON`);
  }
}

/**
 * Runs one request with its answer under the time limit and the caller's signal: a call
 * that never answers fails with "{what} timed out after N s", an aborted one with the
 * signal's reason.
 */
async function limitedCall<T>(
  what: string,
  options: CallOptions,
  call: (signal: AbortSignal) => Promise<T>,
): Promise<T> {
  const limitMs = options.timeLimitMs ?? CLOUD_CALL_LIMIT_MS;
  const controller = new AbortController();
  const timedOut = new Error(`${what} timed out after ${limitMs / 1000} s`);
  const timer = setTimeout(() => controller.abort(timedOut), limitMs);
  const outer = options.signal;
  const follow = () => controller.abort(outer?.reason);
  if (outer?.aborted) follow();
  else outer?.addEventListener("abort", follow, { once: true });
  // fetch can end in its own AbortError; the reason says why the call was ended.
  const ended = new Promise<never>((_, reject) => {
    controller.signal.addEventListener("abort", () => reject(controller.signal.reason), { once: true });
  });
  ended.catch(() => undefined);
  try {
    return await Promise.race([call(controller.signal), ended]);
  } finally {
    clearTimeout(timer);
    outer?.removeEventListener("abort", follow);
  }
}

/** Every cloud record of the user; fails with the status and body on a non-2xx answer. */
export async function pullSync(getToken: TokenGetter | null | undefined, options: PullOptions = {}) {
  const base = configuredBaseUrl();
  const query = new URLSearchParams();
  if (typeof options.since === "string" && options.since) query.set("since", options.since);
  if (options.includeKeys === false) query.set("include_keys", "false");
  const qs = query.toString();
  return limitedCall("Cloud sync pull", options, async (signal) => {
    const headers = await cloudAuthHeaders(getToken);
    const response = await fetch(`${base}/v1/sync${qs ? `?${qs}` : ""}`, { method: "GET", headers, signal });
    if (!response.ok) throw await failureText("Cloud sync pull failed", response);
    return (await answerJson("Cloud sync pull", response)) as CloudSyncBundle;
  });
}

/** Stores each given record in the cloud under its id; answers the service's JSON reply. */
export async function pushSync(
  getToken: TokenGetter | null | undefined,
  bundle: CloudSyncBundle,
  options: CallOptions = {},
) {
  const base = configuredBaseUrl();
  return limitedCall("Cloud sync push", options, async (signal) => {
    const headers = await cloudAuthHeaders(getToken);
    const body = JSON.stringify(bundle);
    const response = await fetch(`${base}/v1/sync`, { method: "POST", headers, body, signal });
    if (!response.ok) throw await failureText("Cloud sync push failed", response);
    return await answerJson("Cloud sync push", response);
  });
}

/** Deletes one cloud record; does nothing when no cloud origin is configured. */
export async function deleteCloudRecord(
  getToken: TokenGetter | null | undefined,
  kind: CloudRecordKind,
  id: string,
  options: CallOptions = {},
): Promise<void> {
  const base = cloudApiBaseUrl();
  if (!base) return;
  await limitedCall("Cloud delete", options, async (signal) => {
    const headers = await cloudAuthHeaders(getToken);
    const response = await fetch(`${base}/v1/sync/${kind}/${encodeURIComponent(id)}`, {
      method: "DELETE",
      headers,
      signal,
    });
    if (!response.ok) throw await failureText("Cloud delete failed", response);
  });
}
