// The cloud service's live-sharing relay as a real WebSocket server (RFC 6455): rooms by path,
// a host and its guests, frames forwarded as the relay does, and every connection recorded
// so tests can inspect and inject frames, drop a socket or refuse a login. It listens on a
// loopback port of its own, or takes the upgrades of another server (the cloud stand-in's
// TLS origin in the end-to-end runs).
import { createHash } from "node:crypto";
import { createServer } from "node:http";

const ACCEPT_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const AUTH_TAG = "tarvix-auth";
const OP_TEXT = 0x1;
const OP_CLOSE = 0x8;
const OP_PING = 0x9;
const OP_PONG = 0xa;
const PATH = /^\/v1\/realtime\/sessions\/([^/?]+)$/;

/**
 * @typedef {object} RelayConnection
 * @property {string} room
 * @property {string} role
 * @property {string[]} protocols the Sec-WebSocket-Protocol values, in the order the client sent them
 * @property {string[]} texts every text frame received, as sent (up to the relay's `recordBytes`)
 * @property {Record<string, { frames: number, bytes: number }>} received frames and bytes by event
 * @property {number} openedAt when the relay accepted the connection (ms since the epoch)
 * @property {number[]} pings when each "ping" frame arrived, in order
 * @property {boolean} closed
 * @property {(text: string) => void} sendText
 * @property {(code?: number) => void} close sends a close frame and ends the TCP connection
 * @property {() => void} drop ends the TCP connection without a close frame
 * @property {(paused: boolean) => void} stall stops (or resumes) reading what the client sends
 */

/** @typedef {{ room: string, role: string, reason: string, protocols: string[] }} Refusal */

/** @param {number} opcode @param {Uint8Array} payload */
function frame(opcode, payload) {
  const n = payload.length;
  const head = n < 126 ? [0x80 | opcode, n] : n < 65536 ? [0x80 | opcode, 126, n >> 8, n & 255] : [0x80 | opcode, 127];
  const out = Buffer.alloc(head.length + (n >= 65536 ? 8 : 0) + n);
  out.set(head);
  if (n >= 65536) out.writeBigUInt64BE(BigInt(n), 2);
  out.set(payload, out.length - n);
  return out;
}

/**
 * Reads the complete client frames at the start of `buf`; answers them and the bytes left.
 * @param {Buffer} buf
 */
function readFrames(buf) {
  /** @type {{ opcode: number, payload: Buffer }[]} */
  const frames = [];
  let at = 0;
  for (;;) {
    if (buf.length - at < 2) break;
    const opcode = buf[at] & 0x0f;
    if ((buf[at + 1] & 0x80) === 0) throw new Error("client frame without mask");
    let len = buf[at + 1] & 0x7f;
    let pos = at + 2;
    if (len === 126) {
      if (buf.length < pos + 2) break;
      len = buf.readUInt16BE(pos);
      pos += 2;
    } else if (len === 127) {
      if (buf.length < pos + 8) break;
      len = Number(buf.readBigUInt64BE(pos));
      pos += 8;
    }
    if (buf.length < pos + 4 + len) break;
    const mask = buf.subarray(pos, pos + 4);
    const payload = Buffer.from(buf.subarray(pos + 4, pos + 4 + len));
    for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3];
    frames.push({ opcode, payload });
    at = pos + 4 + len;
  }
  return { frames, rest: buf.subarray(at) };
}

/** @param {import("node:net").Socket} socket @param {number} status @param {string} text */
function refuseHandshake(socket, status, text) {
  socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

export class FakeRelay {
  /** @type {RelayConnection[]} */
  connections = [];
  /** @type {Refusal[]} */
  refusals = [];
  /** Refuse the handshake of the next connections (as for a token the relay does not accept). */
  refuse = false;
  /** Answer "ping" frames with "pong". */
  answerPings = true;
  /** @type {((token: string) => unknown) | null} */
  #checkToken;
  #guestsNeedHost;
  #recordBytes;
  /** @type {import("node:http").Server | null} */
  #server = null;
  /** @type {Set<import("node:net").Socket>} */
  #sockets = new Set();
  #port = 0;

  /**
   * @param {{ checkToken?: (token: string) => unknown, guestsNeedHost?: boolean, recordBytes?: number }} [options]
   *   `checkToken` answers who a session token belongs to (nothing: the login is refused);
   *   with `guestsNeedHost` a guest is refused for a room that has no host; `recordBytes`
   *   bounds the text kept of each connection's frames (the counts go on).
   */
  constructor({ checkToken, guestsNeedHost = false, recordBytes = Infinity } = {}) {
    this.#checkToken = checkToken ?? null;
    this.#guestsNeedHost = guestsNeedHost;
    this.#recordBytes = recordBytes;
  }

  get url() {
    return `http://127.0.0.1:${this.#port}`;
  }

  /** Listens on a loopback port of its own. @returns {Promise<this>} */
  async start() {
    this.#server = createServer((_req, res) => res.writeHead(404).end());
    this.#server.on("upgrade", (req, socket) => this.acceptUpgrade(req, socket));
    await new Promise((resolve) => this.#server?.listen(0, "127.0.0.1", () => resolve(undefined)));
    this.#port = /** @type {{ port: number }} */ (this.#server.address()).port;
    return this;
  }

  /** @returns {Promise<void>} */
  async stop() {
    for (const s of this.#sockets) s.destroy();
    await new Promise((resolve) => (this.#server ? this.#server.close(() => resolve(undefined)) : resolve(undefined)));
  }

  /** The connections of one role (and room), in arrival order. @param {string} role @param {string} [room] */
  of(role, room) {
    return this.connections.filter((c) => c.role === role && (room === undefined || c.room === room));
  }

  /** The open connections of one role (and room). @param {string} role @param {string} [room] */
  open(role, room) {
    return this.of(role, room).filter((c) => !c.closed);
  }

  /**
   * Takes a socket upgrade request of any HTTP server.
   * @param {import("node:http").IncomingMessage} req
   * @param {import("node:stream").Duplex} duplex
   */
  acceptUpgrade(req, duplex) {
    const socket = /** @type {import("node:net").Socket} */ (duplex);
    this.#sockets.add(socket);
    socket.on("error", () => {});
    socket.on("close", () => this.#sockets.delete(socket));
    const url = new URL(req.url ?? "", "http://relay");
    const match = PATH.exec(url.pathname);
    const room = match ? decodeURIComponent(match[1]) : "";
    const role = url.searchParams.get("role") ?? "";
    const key = req.headers["sec-websocket-key"];
    const protocols = String(req.headers["sec-websocket-protocol"] ?? "")
      .split(",")
      .map((p) => p.trim())
      .filter(Boolean);
    /** @param {number} status @param {string} text @param {string} reason */
    const refused = (status, text, reason) => {
      this.refusals.push({ room, role, reason, protocols });
      refuseHandshake(socket, status, text);
    };
    if (!room || typeof key !== "string" || (role !== "host" && role !== "guest"))
      return refused(400, "Bad Request", "request");
    if (this.refuse || protocols[0] !== AUTH_TAG || protocols.length !== 2)
      return refused(401, "Unauthorized", "login");
    if (this.#checkToken && !this.#checkToken(protocols[1])) return refused(401, "Unauthorized", "token");
    if (role === "guest" && this.#guestsNeedHost && this.open("host", room).length === 0)
      return refused(404, "Not Found", "room");

    const accept = createHash("sha1")
      .update(key + ACCEPT_GUID)
      .digest("base64");
    socket.write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
        `Sec-WebSocket-Accept: ${accept}\r\nSec-WebSocket-Protocol: ${AUTH_TAG}\r\n\r\n`,
    );

    let recorded = 0;
    /** @type {RelayConnection} */
    const conn = {
      room,
      role,
      protocols,
      texts: [],
      received: {},
      openedAt: Date.now(),
      pings: [],
      closed: false,
      sendText: (text) => void (conn.closed || socket.write(frame(OP_TEXT, Buffer.from(text)))),
      close: (code = 1000) => {
        if (conn.closed) return;
        conn.closed = true;
        socket.write(frame(OP_CLOSE, new Uint8Array([code >> 8, code & 255])));
        socket.end();
      },
      drop: () => {
        conn.closed = true;
        socket.destroy();
      },
      stall: (paused) => void (paused ? socket.pause() : socket.resume()),
    };
    this.connections.push(conn);

    let pending = Buffer.alloc(0);
    socket.on("data", (chunk) => {
      let read;
      try {
        read = readFrames(pending.length ? Buffer.concat([pending, chunk]) : chunk);
      } catch {
        conn.close(1002);
        return;
      }
      pending = Buffer.from(read.rest);
      for (const f of read.frames) {
        if (f.opcode === OP_CLOSE) {
          if (!conn.closed) {
            conn.closed = true;
            socket.write(frame(OP_CLOSE, f.payload.subarray(0, 2)));
            socket.end();
          }
        } else if (f.opcode === OP_PING) {
          socket.write(frame(OP_PONG, f.payload));
        } else if (f.opcode === OP_TEXT) {
          const text = f.payload.toString("utf8");
          if (recorded < this.#recordBytes) conn.texts.push(text);
          recorded += text.length;
          this.#forward(conn, text);
        }
      }
    });
    socket.on("close", () => {
      conn.closed = true;
      if (role === "host") this.#hostLeft(room);
    });
  }

  /** What the relay does with a frame: pongs pings, passes output to guests and input to the host.
   *  @param {RelayConnection} from @param {string} text */
  #forward(from, text) {
    let event;
    try {
      event = JSON.parse(text).event;
    } catch {
      return;
    }
    const tally = (from.received[String(event)] ??= { frames: 0, bytes: 0 });
    tally.frames++;
    tally.bytes += text.length;
    if (event === "ping") {
      from.pings.push(Date.now());
      if (this.answerPings) from.sendText(JSON.stringify({ event: "pong" }));
    }
    const to = event === "ssh-output" ? "guest" : event === "guest-input" ? "host" : null;
    if (to) for (const c of this.of(to, from.room)) c.sendText(text);
  }

  /** @param {string} room */
  #hostLeft(room) {
    for (const guest of this.of("guest", room)) guest.sendText(JSON.stringify({ event: "host-disconnected" }));
  }
}
