// The cloud service's live-sharing relay as a real WebSocket server (RFC 6455) on a loopback
// port: rooms by path, a host and its guests, frames forwarded as the relay does, and every
// connection recorded so tests can inspect and inject frames.
import { createHash } from "node:crypto";
import { createServer, type IncomingMessage, type Server, type Socket } from "node:http";

const ACCEPT_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const OP_TEXT = 0x1;
const OP_CLOSE = 0x8;
const OP_PING = 0x9;
const OP_PONG = 0xa;

export interface RelayConnection {
  room: string;
  role: string;
  /** The Sec-WebSocket-Protocol values, in the order the client sent them. */
  protocols: string[];
  /** Every text frame received, as sent. */
  texts: string[];
  closed: boolean;
  sendText(text: string): void;
  /** Sends a close frame and ends the TCP connection. */
  close(code?: number): void;
}

const PATH = /^\/v1\/realtime\/sessions\/([^/?]+)$/;

function frame(opcode: number, payload: Uint8Array): Uint8Array {
  const n = payload.length;
  const head = n < 126 ? [0x80 | opcode, n] : n < 65536 ? [0x80 | opcode, 126, n >> 8, n & 255] : null;
  if (!head) throw new Error("frame too long for the double");
  const out = new Uint8Array(head.length + n);
  out.set(head);
  out.set(payload, head.length);
  return out;
}

/** Reads the complete client frames at the start of `buf`; answers them and the bytes left. */
function readFrames(buf: Uint8Array): {
  frames: { opcode: number; payload: Uint8Array }[];
  rest: Uint8Array;
} {
  const frames: { opcode: number; payload: Uint8Array }[] = [];
  let at = 0;
  for (;;) {
    if (buf.length - at < 2) break;
    const opcode = buf[at] & 0x0f;
    const masked = (buf[at + 1] & 0x80) !== 0;
    if (!masked) throw new Error("client frame without mask");
    let len = buf[at + 1] & 0x7f;
    let pos = at + 2;
    if (len === 126) {
      if (buf.length < pos + 2) break;
      len = (buf[pos] << 8) | buf[pos + 1];
      pos += 2;
    } else if (len === 127) {
      if (buf.length < pos + 8) break;
      len = Number(new DataView(buf.buffer, buf.byteOffset + pos, 8).getBigUint64(0));
      pos += 8;
    }
    if (buf.length < pos + 4 + len) break;
    const mask = buf.subarray(pos, pos + 4);
    const payload = buf.slice(pos + 4, pos + 4 + len).map((b, i) => b ^ mask[i % 4]);
    frames.push({ opcode, payload });
    at = pos + 4 + len;
  }
  return { frames, rest: buf.slice(at) };
}

export class FakeRelay {
  connections: RelayConnection[] = [];
  /** Refuse the handshake of the next connections (as for a bad token). */
  refuse = false;
  /** Answer "ping" frames with "pong". */
  answerPings = true;
  private server: Server | null = null;
  private sockets = new Set<Socket>();
  private port = 0;

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  async start(): Promise<this> {
    this.server = createServer((_req, res) => res.writeHead(404).end());
    this.server.on("upgrade", (req, socket) => this.upgrade(req, socket));
    await new Promise<void>((resolve) => this.server!.listen(0, "127.0.0.1", resolve));
    this.port = (this.server.address() as { port: number }).port;
    return this;
  }

  async stop(): Promise<void> {
    for (const s of this.sockets) s.destroy();
    await new Promise<void>((resolve) => this.server?.close(() => resolve()));
  }

  /** The connections of one room and role, in arrival order. */
  of(role: string, room?: string): RelayConnection[] {
    return this.connections.filter((c) => c.role === role && (room === undefined || c.room === room));
  }

  private upgrade(req: IncomingMessage, socket: Socket): void {
    this.sockets.add(socket);
    socket.on("error", () => {});
    const url = new URL(req.url ?? "", "http://relay");
    const room = PATH.exec(url.pathname)?.[1];
    const key = req.headers["sec-websocket-key"];
    const protocols = String(req.headers["sec-websocket-protocol"] ?? "")
      .split(",")
      .map((p) => p.trim())
      .filter(Boolean);
    if (this.refuse || !room || typeof key !== "string" || protocols[0] !== "tarvix-auth") {
      socket.write("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      socket.end();
      return;
    }
    const accept = createHash("sha1")
      .update(key + ACCEPT_GUID)
      .digest("base64");
    socket.write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
        `Sec-WebSocket-Accept: ${accept}\r\nSec-WebSocket-Protocol: ${protocols[0]}\r\n\r\n`,
    );

    const encoder = new TextEncoder();
    const conn: RelayConnection = {
      room: decodeURIComponent(room),
      role: url.searchParams.get("role") ?? "",
      protocols,
      texts: [],
      closed: false,
      sendText: (text) => void (conn.closed || socket.write(frame(OP_TEXT, encoder.encode(text)))),
      close: (code = 1000) => {
        if (conn.closed) return;
        conn.closed = true;
        socket.write(frame(OP_CLOSE, new Uint8Array([code >> 8, code & 255])));
        socket.end();
      },
    };
    this.connections.push(conn);

    let pending: Uint8Array = new Uint8Array(0);
    socket.on("data", (chunk) => {
      const joined = new Uint8Array(pending.length + chunk.length);
      joined.set(pending);
      joined.set(chunk, pending.length);
      let read;
      try {
        read = readFrames(joined);
      } catch {
        conn.close(1002);
        return;
      }
      pending = read.rest;
      for (const f of read.frames) this.onFrame(conn, socket, f.opcode, f.payload);
    });
    socket.on("close", () => {
      this.sockets.delete(socket);
      conn.closed = true;
      if (conn.role === "host") this.hostLeft(conn.room);
    });
  }

  private onFrame(conn: RelayConnection, socket: Socket, opcode: number, payload: Uint8Array): void {
    if (opcode === OP_CLOSE) {
      if (!conn.closed) {
        conn.closed = true;
        socket.write(frame(OP_CLOSE, payload.subarray(0, 2)));
        socket.end();
      }
      return;
    }
    if (opcode === OP_PING) return void socket.write(frame(OP_PONG, payload));
    if (opcode !== OP_TEXT) return;
    const text = new TextDecoder().decode(payload);
    conn.texts.push(text);
    this.forward(conn, text);
  }

  /** What the relay does with a frame: pongs pings, passes output to guests and input to the host. */
  private forward(from: RelayConnection, text: string): void {
    let event: unknown;
    try {
      event = (JSON.parse(text) as { event?: unknown }).event;
    } catch {
      return;
    }
    if (event === "ping" && this.answerPings) from.sendText(JSON.stringify({ event: "pong" }));
    const to = event === "ssh-output" ? "guest" : event === "guest-input" ? "host" : null;
    if (to) for (const c of this.of(to, from.room)) c.sendText(text);
  }

  private hostLeft(room: string): void {
    for (const guest of this.of("guest", room)) {
      guest.sendText(JSON.stringify({ event: "host-disconnected" }));
    }
  }
}
