// The real window as a person handles it: its size as they drag it, and its close button.
import { execFileSync } from "node:child_process";
import net from "node:net";
import { programPid } from "./flood.mjs";
import { sleep } from "./webdriver.mjs";

/** The window's position and size. */
export function windowRect(session) {
  return session.cmd("GET", "/window/rect");
}

/** Asks for a size; the window's size once it is the one asked for (or its least), else after 10 s. */
export async function resizeTo(session, width, height) {
  await session.cmd("POST", "/window/rect", { width, height }).catch(() => {});
  const wanted = [Math.max(width, 900), Math.max(height, 600)];
  let rect = await windowRect(session);
  for (const end = Date.now() + 10000; Date.now() < end && (rect.width !== wanted[0] || rect.height !== wanted[1]);) {
    await sleep(100);
    rect = await windowRect(session);
  }
  return rect;
}

// A minimal client of the X11 protocol (little-endian, no authorization, as the test
// display accepts), enough to send what a window manager sends.
class X11Client {
  constructor(display) {
    this.socket = net.connect(`/tmp/.X11-unix/X${display}`);
    this.received = Buffer.alloc(0);
    this.waiting = null;
    this.socket.on("data", (d) => {
      this.received = Buffer.concat([this.received, d]);
      this.waiting?.();
    });
  }

  // The next `size` bytes from the server, or the next whole reply when `size` is a function of its head.
  async read(size) {
    for (;;) {
      const wanted = typeof size === "function" ? size(this.received) : size;
      if (wanted !== null && this.received.length >= wanted) {
        const out = this.received.subarray(0, wanted);
        this.received = this.received.subarray(wanted);
        return out;
      }
      await new Promise((resolve, reject) => {
        this.waiting = resolve;
        this.socket.once("error", reject);
      });
    }
  }

  async connect() {
    const setup = Buffer.alloc(12);
    setup.write("l", 0);
    setup.writeUInt16LE(11, 2);
    this.socket.write(setup);
    const reply = await this.read((b) => (b.length >= 8 ? 8 + 4 * b.readUInt16LE(6) : null));
    if (reply[0] !== 1) throw new Error("the X server refused the connection");
  }

  // One reply of 32 bytes or more; an error when the server answers with one.
  async reply() {
    const out = await this.read((b) => (b.length >= 32 ? 32 + (b[0] === 1 ? 4 * b.readUInt32LE(4) : 0) : null));
    if (out[0] === 0) throw new Error(`X error ${out[1]}`);
    return out;
  }

  async internAtom(name) {
    const padded = Math.ceil(name.length / 4) * 4;
    const request = Buffer.alloc(8 + padded);
    request.writeUInt8(16, 0);
    request.writeUInt16LE(request.length / 4, 2);
    request.writeUInt16LE(name.length, 4);
    request.write(name, 8, "latin1");
    this.socket.write(request);
    return (await this.reply()).readUInt32LE(8);
  }

  // A ClientMessage of 32-bit values to the client that owns the window.
  async sendClientMessage(window, type, values) {
    const request = Buffer.alloc(44);
    request.writeUInt8(25, 0);
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(window, 4);
    request.writeUInt8(33, 12);
    request.writeUInt8(32, 13);
    request.writeUInt32LE(window, 16);
    request.writeUInt32LE(type, 20);
    values.forEach((v, i) => request.writeUInt32LE(v, 24 + 4 * i));
    this.socket.write(request);
    // A round trip, so that the server has passed the message on before the socket closes.
    const focus = Buffer.alloc(4);
    focus.writeUInt8(43, 0);
    focus.writeUInt16LE(1, 2);
    this.socket.write(focus);
    await this.reply();
  }

  end() {
    this.socket.end();
  }
}

/** A close button of the program's window, ready to press: the message a window manager
 *  sends when a person clicks the button in the title bar (the test display has no window
 *  manager). `press()` sends it at once. */
export async function closeButton(desktop) {
  const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(programPid(desktop))], {
    env: { ...process.env, DISPLAY: `:${desktop.display}` },
    encoding: "utf8",
  })
    .trim()
    .split("\n");
  const x = new X11Client(desktop.display);
  await x.connect();
  const protocols = await x.internAtom("WM_PROTOCOLS");
  const deleteWindow = await x.internAtom("WM_DELETE_WINDOW");
  return {
    async press() {
      for (const id of ids) await x.sendClientMessage(Number(id), protocols, [deleteWindow, 0, 0, 0, 0]);
      x.end();
    },
  };
}
