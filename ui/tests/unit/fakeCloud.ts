// The cloud service's sync API as a real HTTP server on a loopback port: keeps records by
// kind and id like the service, records every request, and can be told to fail a route.
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from "node:http";

export interface CloudRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: IncomingHttpHeaders;
  body: string;
}

type Kind = "groups" | "hosts" | "ssh_keys" | "snippets";
const KINDS: Kind[] = ["groups", "hosts", "ssh_keys", "snippets"];

export interface Scripted {
  status: number;
  body: string;
}

export class FakeCloud {
  requests: CloudRequest[] = [];
  records: Record<Kind, Map<string, Record<string, unknown>>> = {
    groups: new Map(),
    hosts: new Map(),
    ssh_keys: new Map(),
    snippets: new Map(),
  };
  /** Answers for "METHOD path" that replace the service's own behaviour. */
  scripted = new Map<string, Scripted>();
  /** Parts left out of the GET answer. */
  omit = new Set<Kind>();
  private held: Promise<void> | null = null;
  private releaseHeld: () => void = () => {};
  private server: Server | null = null;
  private port = 0;

  async start(): Promise<this> {
    this.server = createServer((req, res) => {
      let body = "";
      req.setEncoding("utf8");
      req.on("data", (chunk) => (body += chunk));
      req.on("end", () => void this.answer(req.method ?? "", req.url ?? "", req.headers, body, res));
    });
    await new Promise<void>((resolve) => this.server!.listen(0, "127.0.0.1", resolve));
    this.port = (this.server.address() as { port: number }).port;
    return this;
  }

  async stop(): Promise<void> {
    await new Promise<void>((resolve) => this.server?.close(() => resolve()));
  }

  /** Holds the next GET answer until `release`, to interleave syncs. */
  holdNextPull(): void {
    this.held = new Promise<void>((resolve) => (this.releaseHeld = resolve));
  }

  /** Lets a held GET answer go. */
  release(): void {
    this.held = null;
    this.releaseHeld();
  }

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  /** Puts records into the service's storage as another device would. */
  seed<T extends { id: string }>(kind: Kind, ...records: T[]): void {
    for (const r of records) this.records[kind].set(r.id, { ...r });
  }

  list(kind: Kind): Record<string, unknown>[] {
    return [...this.records[kind].values()];
  }

  pushes(): Record<string, unknown[]>[] {
    return this.requests.filter((r) => r.method === "POST").map((r) => JSON.parse(r.body));
  }

  private async answer(
    method: string,
    rawUrl: string,
    headers: IncomingHttpHeaders,
    body: string,
    res: ServerResponse,
  ): Promise<void> {
    const url = new URL(rawUrl, "http://x");
    this.requests.push({
      method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers,
      body,
    });
    const send = (status: number, text: string) => {
      res.writeHead(status, { "Content-Type": "application/json" });
      res.end(text);
    };
    const script = this.scripted.get(`${method} ${url.pathname}`);
    if (script) return send(script.status, script.body);

    if (method === "GET" && url.pathname === "/v1/sync") {
      const held = this.held;
      this.held = null;
      if (held) await held;
      const bundle: Record<string, unknown> = {};
      for (const kind of KINDS) {
        if (kind === "ssh_keys" && url.searchParams.get("include_keys") === "false") continue;
        if (!this.omit.has(kind)) bundle[kind] = this.list(kind);
      }
      return send(200, JSON.stringify(bundle));
    }
    if (method === "POST" && url.pathname === "/v1/sync") {
      const bundle = JSON.parse(body) as Partial<Record<Kind, Record<string, unknown>[]>>;
      for (const kind of KINDS) for (const r of bundle[kind] ?? []) this.records[kind].set(String(r.id), r);
      return send(200, JSON.stringify({ ok: true }));
    }
    const del = url.pathname.match(/^\/v1\/sync\/([a-z_]+)\/(.+)$/);
    if (method === "DELETE" && del && KINDS.includes(del[1] as Kind)) {
      this.records[del[1] as Kind].delete(decodeURIComponent(del[2]));
      return send(200, "{}");
    }
    send(404, "not found");
  }
}
