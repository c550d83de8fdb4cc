// The cloud service's sync API on a loopback port (HTTP, or HTTPS with a given certificate):
// keeps records by kind and id like the service, records every request, and can be told to
// fail a route. It answers the page's cross-origin calls as the service does.
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";

/**
 * @typedef {"groups" | "hosts" | "ssh_keys" | "snippets"} Kind
 * @typedef {{ method: string, path: string, query: Record<string, string>,
 *             headers: import("node:http").IncomingHttpHeaders, body: string }} CloudRequest
 * @typedef {{ status: number, body: string }} Scripted
 */

/** @type {Kind[]} */
const KINDS = ["groups", "hosts", "ssh_keys", "snippets"];

export class FakeCloud {
  /** @type {CloudRequest[]} */
  requests = [];
  /** @type {Record<Kind, Map<string, Record<string, unknown>>>} */
  records = { groups: new Map(), hosts: new Map(), ssh_keys: new Map(), snippets: new Map() };
  /** Answers for "METHOD path" that replace the service's own behaviour. @type {Map<string, Scripted>} */
  scripted = new Map();
  /** Takes the socket upgrade requests (the relay's), when set; without it they are refused.
   *  @type {((req: import("node:http").IncomingMessage, socket: import("node:stream").Duplex) => void) | null} */
  upgrade = null;
  /** Parts left out of the GET answer. @type {Set<Kind>} */
  omit = new Set();
  /** @type {Promise<void> | null} */
  #held = null;
  #releaseHeld = () => {};
  /** @type {import("node:http").Server | null} */
  #server = null;
  #port = 0;
  #tls = false;

  /**
   * Starts listening on 127.0.0.1; `tls` {key, cert} serves HTTPS.
   * @param {{ tls?: { key: string | Buffer, cert: string | Buffer } }} [options]
   * @returns {Promise<this>}
   */
  async start({ tls } = {}) {
    this.#tls = !!tls;
    /** @type {import("node:http").RequestListener} */
    const handler = (req, res) => {
      let body = "";
      req.setEncoding("utf8");
      req.on("data", (chunk) => (body += chunk));
      req.on("end", () => void this.#answer(req.method ?? "", req.url ?? "", req.headers, body, res));
    };
    this.#server = tls ? createHttpsServer({ key: tls.key, cert: tls.cert }, handler) : createHttpServer(handler);
    this.#server.on("upgrade", (req, socket) => (this.upgrade ? this.upgrade(req, socket) : socket.destroy()));
    await new Promise((resolve) => this.#server?.listen(0, "127.0.0.1", () => resolve(undefined)));
    this.#port = /** @type {{ port: number }} */ (this.#server.address()).port;
    return this;
  }

  /** @returns {Promise<void>} */
  async stop() {
    this.#server?.closeAllConnections?.();
    await new Promise((resolve) => (this.#server ? this.#server.close(() => resolve(undefined)) : resolve(undefined)));
  }

  /** Serves a connection that arrived elsewhere (a tunnel through a proxy). @param {import("node:net").Socket} socket */
  acceptSocket(socket) {
    this.#server?.emit("connection", socket);
  }

  /** Holds the next GET answer until `release`, to interleave syncs. */
  holdNextPull() {
    this.#held = new Promise((resolve) => (this.#releaseHeld = () => resolve(undefined)));
  }

  /** Lets a held GET answer go. */
  release() {
    this.#held = null;
    this.#releaseHeld();
  }

  get url() {
    return `${this.#tls ? "https" : "http"}://127.0.0.1:${this.#port}`;
  }

  /**
   * Puts records into the service's storage as another device would.
   * @template {{ id: string }} T
   * @param {Kind} kind
   * @param {...T} records
   */
  seed(kind, ...records) {
    for (const r of records) this.records[kind].set(r.id, { ...r });
  }

  /** @param {Kind} kind @returns {Record<string, unknown>[]} */
  list(kind) {
    return [...this.records[kind].values()];
  }

  /** @returns {Record<string, unknown[]>[]} */
  pushes() {
    return this.requests.filter((r) => r.method === "POST").map((r) => JSON.parse(r.body));
  }

  /**
   * @param {string} method
   * @param {string} rawUrl
   * @param {import("node:http").IncomingHttpHeaders} headers
   * @param {string} body
   * @param {import("node:http").ServerResponse} res
   */
  async #answer(method, rawUrl, headers, body, res) {
    const url = new URL(rawUrl, "http://x");
    const cors = headers.origin
      ? {
          "Access-Control-Allow-Origin": headers.origin,
          "Access-Control-Allow-Headers": String(
            headers["access-control-request-headers"] ?? "authorization, content-type",
          ),
          "Access-Control-Allow-Methods": "GET, POST, DELETE",
        }
      : {};
    if (method === "OPTIONS") {
      res.writeHead(204, cors);
      return void res.end();
    }
    this.requests.push({ method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers, body });
    /** @param {number} status @param {string} text */
    const send = (status, text) => {
      res.writeHead(status, { "Content-Type": "application/json", ...cors });
      res.end(text);
    };
    const script = this.scripted.get(`${method} ${url.pathname}`);
    if (script) return send(script.status, script.body);

    if (method === "GET" && url.pathname === "/v1/sync") {
      const held = this.#held;
      this.#held = null;
      if (held) await held;
      /** @type {Record<string, unknown>} */
      const bundle = {};
      for (const kind of KINDS) {
        if (kind === "ssh_keys" && url.searchParams.get("include_keys") === "false") continue;
        if (!this.omit.has(kind)) bundle[kind] = this.list(kind);
      }
      return send(200, JSON.stringify(bundle));
    }
    if (method === "POST" && url.pathname === "/v1/sync") {
      const bundle = /** @type {Partial<Record<Kind, Record<string, unknown>[]>>} */ (JSON.parse(body));
      for (const kind of KINDS) for (const r of bundle[kind] ?? []) this.records[kind].set(String(r.id), r);
      return send(200, JSON.stringify({ ok: true }));
    }
    const del = url.pathname.match(/^\/v1\/sync\/([a-z_]+)\/(.+)$/);
    const kind = /** @type {Kind} */ (del?.[1]);
    if (method === "DELETE" && del && KINDS.includes(kind)) {
      this.records[kind].delete(decodeURIComponent(del[2]));
      return send(200, "{}");
    }
    send(404, "not found");
  }
}
