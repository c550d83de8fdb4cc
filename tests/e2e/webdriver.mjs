// A small WebDriver client and the fixture that runs the real program under Xvfb.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

async function waitForPort(port, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, "127.0.0.1", () => {
        s.destroy();
        resolve(true);
      });
      s.on("error", () => resolve(false));
    });
    if (ok) return;
    await sleep(100);
  }
  throw new Error(`port ${port} did not open`);
}

function waitForBusName(address, name, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  const ask = () =>
    new Promise((resolve) => {
      const q = spawn(
        "dbus-send",
        [
          "--session",
          "--print-reply",
          "--dest=org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner",
          `string:${name}`,
        ],
        { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: ["ignore", "pipe", "ignore"] },
      );
      let out = "";
      q.stdout.on("data", (d) => (out += d));
      q.on("exit", () => resolve(out.includes("boolean true")));
    });
  return (async () => {
    while (Date.now() < deadline) {
      if (await ask()) return;
      await sleep(50);
    }
    throw new Error(`${name} did not appear on the bus`);
  })();
}

function freeDisplay() {
  for (let n = 90; n < 200; n++) {
    if (!existsSync(`/tmp/.X${n}-lock`) && !existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
  throw new Error("no free X display");
}

// Xvfb, a private session bus and WebKitWebDriver, with the program's environment.
// `watch`: a pattern; the lines of the program's standard error that match it are kept in
// `watched`.
export class Desktop {
  async start({ extraEnv = {}, watch = null } = {}) {
    this.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-"));
    this.display = freeDisplay();
    this.children = [];
    this.xvfb = this.spawn(
      "Xvfb",
      [`:${this.display}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
      process.env,
    );
    for (let i = 0; i < 100 && !existsSync(`/tmp/.X11-unix/X${this.display}`); i++) await sleep(50);
    const bus = this.spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], process.env, true);
    this.busAddress = await new Promise((resolve, reject) => {
      let text = "";
      bus.stdout.on("data", (d) => {
        text += d;
        if (text.includes("\n")) resolve(text.trim());
      });
      bus.on("exit", () => reject(new Error("dbus-daemon exited")));
    });
    // An unlocked keyring on that bus holds the program's secrets; it needs a home and a
    // runtime folder that exist.
    const home = path.join(this.dir, "home");
    const runtime = path.join(this.dir, "runtime");
    mkdirSync(home);
    mkdirSync(runtime, { mode: 0o700 });
    const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: this.busAddress, HOME: home, XDG_RUNTIME_DIR: runtime },
      stdio: ["pipe", "ignore", "ignore"],
    });
    keyring.stdin.end("\n");
    this.children.push(keyring);
    await waitForBusName(this.busAddress, "org.freedesktop.secrets", 15000);
    this.env = {
      ...process.env,
      DISPLAY: `:${this.display}`,
      DBUS_SESSION_BUS_ADDRESS: this.busAddress,
      AT_SPI_BUS_ADDRESS: `unix:path=${path.join(this.dir, "no-a11y-bus")}`,
      XDG_DATA_HOME: path.join(this.dir, "data"),
      XDG_RUNTIME_DIR: runtime,
      HOME: home,
      ...extraEnv,
    };
    this.driverPort = await freePort();
    this.driver = this.spawn("WebKitWebDriver", [`--port=${this.driverPort}`], this.env, false, watch !== null);
    this.watched = [];
    if (watch) this.keepLines(this.driver.stderr, watch);
    await waitForPort(this.driverPort, 15000);
    return this;
  }

  spawn(cmd, args, env, pipeStdout = false, pipeStderr = false) {
    const child = spawn(cmd, args, {
      env,
      stdio: ["ignore", pipeStdout ? "pipe" : "ignore", pipeStderr ? "pipe" : "ignore"],
    });
    this.children.push(child);
    return child;
  }

  keepLines(stream, pattern) {
    let rest = "";
    stream.setEncoding("utf8");
    stream.on("data", (text) => {
      const lines = (rest + text).split("\n");
      rest = lines.pop();
      for (const line of lines) if (pattern.test(line)) this.watched.push(line);
    });
  }

  async stop() {
    for (const c of this.children.reverse()) {
      try {
        c.kill("SIGTERM");
      } catch {
        /* already gone */
      }
    }
    await sleep(200);
    for (const c of this.children) {
      try {
        c.kill("SIGKILL");
      } catch {
        /* already gone */
      }
    }
    rmSync(this.dir, { recursive: true, force: true });
  }

  async request(method, route, body) {
    const res = await fetch(`http://127.0.0.1:${this.driverPort}${route}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  // Starts the program through WebDriver; the session drives its main view.
  async launch(binary, args = ["--automation"]) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(this, value.sessionId, value.capabilities);
  }
}

export class Session {
  constructor(desktop, id, capabilities = {}) {
    this.desktop = desktop;
    this.id = id;
    this.capabilities = capabilities; // what the driver reports, e.g. browserName and browserVersion
  }
  cmd(method, route, body) {
    return this.desktop.request(method, `/session/${this.id}${route}`, body);
  }
  // Runs an async page script; `done` is the last argument, as WebDriver gives it.
  executeAsync(script, args = []) {
    return this.cmd("POST", "/execute/async", { script, args });
  }
  execute(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }
  // Calls a backend command through the page bridge: {ok, value} or {ok:false, error}.
  invoke(command, args) {
    return this.executeAsync(
      `const [cmd, a, done] = arguments;
       window.__TARVIX_BRIDGE__.invoke(cmd, a).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: String(error) }));`,
      [command, args],
    );
  }
  async waitForPage(timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const ready = await this.execute(
        "return document.readyState === 'complete' && !!window.__TARVIX_BRIDGE__;",
      ).catch(() => false);
      if (ready) return;
      await sleep(100);
    }
    throw new Error("the page did not load");
  }
  end() {
    return this.desktop.request("DELETE", `/session/${this.id}`).catch(() => {});
  }
}
