// Routes the page's marked requests (header "x-native-fetch") through the native HTTP
// client; everything else goes to the previous fetch.
import { type HeaderPairs, nativeFetch, withPageHeaders } from "./httpFetch";

export const ROUTING_MARKER = "x-native-fetch";
const HTTP_FETCH_PATH = "/plugin:http|fetch";

/** True when the call's headers (or, without them, the request's own) carry the marker. */
export function isMarked(input: RequestInfo | URL, init?: RequestInit): boolean {
  const headers = init?.headers;
  if (headers !== undefined && headers !== null) {
    if (headers instanceof Headers) return headers.has(ROUTING_MARKER);
    if (Array.isArray(headers)) return headers.some((pair) => pair[0] === ROUTING_MARKER);
    return Boolean((headers as Record<string, string>)[ROUTING_MARKER]);
  }
  if (typeof Request !== "undefined" && input instanceof Request) {
    return input.headers.has(ROUTING_MARKER);
  }
  return false;
}

function urlOf(input: RequestInfo | URL): URL | null {
  try {
    const text = input instanceof URL ? input.href : typeof input === "string" ? input : input.url;
    return new URL(text, window.location.href);
  } catch {
    return null;
  }
}

function isHeaderPairs(v: unknown): v is HeaderPairs {
  return (
    Array.isArray(v) && v.every((p) => Array.isArray(p) && p.length === 2 && p.every((s) => typeof s === "string"))
  );
}

/** The body of a page call of "/plugin:http|fetch" with the page's headers added. */
export function rewriteHttpFetchBody(body: string): string {
  const read = JSON.parse(body) as Record<string, unknown>;
  const config = read?.clientConfig as Record<string, unknown> | undefined;
  if (!config || typeof config !== "object" || Array.isArray(config)) {
    throw new Error("The HTTP fetch request body has no clientConfig");
  }
  if (!isHeaderPairs(config.headers)) {
    throw new Error("The HTTP fetch clientConfig has no headers list");
  }
  return JSON.stringify({
    ...read,
    clientConfig: withPageHeaders({ ...config, headers: config.headers }),
  });
}

function isHttpFetchCall(input: RequestInfo | URL): boolean {
  const url = urlOf(input);
  if (!url) return false;
  try {
    return decodeURIComponent(url.pathname) === HTTP_FETCH_PATH;
  } catch {
    return false;
  }
}

/** A fetch that routes marked requests natively and passes the rest to `previous`. */
export function routedFetch(previous: typeof fetch, native = nativeFetch): typeof fetch {
  return async (input: RequestInfo | URL, init?: RequestInit) => {
    if (isMarked(input, init)) return native(new Request(input, init));
    if (typeof init?.body === "string" && isHttpFetchCall(input)) {
      return previous(input, { ...init, body: rewriteHttpFetchBody(init.body) });
    }
    return previous(input, init);
  };
}
