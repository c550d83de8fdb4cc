// The page side of the native HTTP-fetch plugin: a fetch whose request leaves through the
// program's own HTTP client ("plugin:http|fetch", "fetch_send", "fetch_read_body").
import { type ClientConfig, type HeaderPairs, PluginClient } from "../ipc/PluginClient";

export type { ClientConfig, HeaderPairs };

/** The configuration's headers followed by the page's "User-Agent" and an "Origin" pair:
 *  empty when a header is named exactly "x-no-origin", else the page's own origin. */
export function withPageHeaders<T extends { headers: HeaderPairs }>(config: T): T {
  const noOrigin = config.headers.some(([name]) => name === "x-no-origin");
  const origin = noOrigin ? "" : window.location.origin;
  return {
    ...config,
    headers: [...config.headers, ["User-Agent", navigator.userAgent], ["Origin", origin]],
  };
}

function bodyBytes(answer: unknown): Uint8Array {
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  if (typeof answer === "string") return new TextEncoder().encode(answer);
  return new Uint8Array();
}

const NULL_BODY_STATUS = new Set([101, 103, 204, 205, 304]);

/** Sends one request through the native HTTP client and answers its response. */
export async function nativeFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const request = new Request(input, init);
  const headers: HeaderPairs = [];
  request.headers.forEach((v, k) => headers.push([k, v]));
  const body = request.body ? Array.from(new Uint8Array(await request.arrayBuffer())) : null;
  const clientConfig = withPageHeaders<ClientConfig>({
    method: request.method,
    url: request.url,
    headers,
    data: body,
  });
  const rid = await PluginClient.httpFetch(clientConfig);
  const cancel = () => void PluginClient.httpFetchCancel(rid).catch(() => undefined);
  request.signal.addEventListener("abort", cancel);
  try {
    const sent = await PluginClient.httpFetchSend(rid);
    const bytes = bodyBytes(await PluginClient.httpFetchReadBody(sent.rid));
    const response = new Response(NULL_BODY_STATUS.has(sent.status) ? null : bytes, {
      status: sent.status,
      statusText: sent.statusText,
      headers: sent.headers,
    });
    Object.defineProperty(response, "url", { value: sent.url });
    return response;
  } finally {
    request.signal.removeEventListener("abort", cancel);
  }
}
