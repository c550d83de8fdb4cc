// Closing a tab while its connection is still being set up, in the real window: the server
// that sits on the password sees the connection end at once, and the tab said what it was
// waiting for; a closed tab's session asks no host-key question that outlives it, so one
// click answers the warning of the next connection. A question left unanswered past the
// attempt's 15 seconds stays on screen, and a late answer still trusts the key.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const PROMPT = /\$ ?$/m;
const WAITING = "Waiting for the server to accept the password...";
const WARNING = "WARNING: SSH Host Key Changed!";
const DIALOG = '[role="dialog"][aria-labelledby="host-key-heading"]';
const TIMED_OUT = "Connection timeout after 15 seconds";
// The supervisor's pause before it tries a failed session again.
const RETRY_DELAY_MS = 2000;

// The port of the real server behind the dropping proxy.
const BEHIND_PORT = 2224;

const run = { double: null, sshd: null, dir: null, proxy: null };

export async function teardown() {
  run.double?.child.kill("SIGKILL");
  run.proxy?.server.close();
  for (const socket of run.proxy?.sockets ?? []) socket.destroy();
  await run.sshd?.stop();
  if (run.dir) rmSync(run.dir, { recursive: true, force: true });
}

/** The stalling server double on the quick connection's port; finds a printed line with the time it came. */
async function startStallingServer(binary, step) {
  run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-stall-"));
  const key = path.join(run.dir, "host_ed25519");
  execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", key]);
  const program = path.join(path.dirname(binary), "fixtures", "bin", "stalling_ssh_server");
  const child = spawn(program, ["22", key, step], { stdio: ["ignore", "pipe", "inherit"] });
  const lines = [];
  let partial = "";
  child.stdout.on("data", (d) => {
    partial += d;
    for (let at; (at = partial.indexOf("\n")) >= 0; partial = partial.slice(at + 1)) {
      lines.push({ line: partial.slice(0, at), at: Date.now() });
    }
  });
  run.double = { child, lines };
  const seen = (line) => lines.find((l) => l.line === line);
  for (let i = 0; i < 100 && !seen("ready"); i++) await sleep(50);
  ok(seen("ready"), "the stalling server listens");
  return seen;
}

/** On the quick connection's port: drops the first connection with a banner that is not SSH
 *  (a failure the session tries again), passes every later one to the server on `port`. */
function droppingFirstProxy(port) {
  const proxy = { accepted: 0, sockets: [] };
  proxy.server = net.createServer((socket) => {
    proxy.sockets.push(socket);
    if (++proxy.accepted === 1) {
      socket.end("not an ssh server\r\n");
      return;
    }
    const server = net.connect(port, "127.0.0.1");
    proxy.sockets.push(server);
    socket.pipe(server).pipe(socket);
    socket.on("error", () => server.destroy());
    server.on("error", () => socket.destroy());
  });
  return new Promise((resolve, reject) => {
    proxy.server.on("error", reject);
    proxy.server.listen(22, "127.0.0.1", () => resolve(proxy));
  });
}

const waitingText = (session) =>
  session.execute("return document.querySelector('.stats-bar__waiting')?.textContent ?? null;", []);

export const cases = {
  async "closing a tab while the server sits on the password ends the connection at once"({ session, binary }) {
    const page = new Page(session);
    const seen = await startStallingServer(binary, "authentication");
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.until(async () => seen("stalled"), "the server to hold the password");
    let shown = null;
    await page.until(
      async () => (shown = await waitingText(session)) === WAITING,
      () => `the tab to say what it waits for: ${shown}`,
    );
    await page.clickCss('[title="Close session"]');
    // Timed from the click's return, so the driver's own round trip is not counted.
    const clicked = Date.now();
    await page.until(async () => seen("closed"), "the server to see the connection end");
    const took = Math.max(0, seen("closed").at - clicked);
    ok(took < 1000, `the connection ended ${took} ms after the close`);
    await page.text("Quick Connection", "label");
    run.double.child.kill("SIGKILL");
    run.double = null;
  },

  async "a tab closed while its session waits to try again leaves no warning behind: one click answers"({ session }) {
    const page = new Page(session);
    // The double above had another key on this port: the next attempt would be a warning.
    run.sshd = await new Sshd().start({ port: BEHIND_PORT });
    run.proxy = await droppingFirstProxy(BEHIND_PORT);
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    // The first attempt fails; the person closes the tab within the pause before the next.
    await page.until(async () => run.proxy.accepted === 1, "the first attempt");
    await sleep(300);
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
    await sleep(RETRY_DELAY_MS + 1000);
    equal((await page.all(DIALOG)).length, 0, "questions after the tab was closed");

    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.text(WARNING, "h2");
    await page.clickText("Replace Key & Connect", "button");
    await page.gone(DIALOG, 5000);
    await page.waitForTerminal(0, PROMPT, "the shell's prompt with the new key");
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
    run.proxy.server.close();
    for (const socket of run.proxy.sockets) socket.destroy();
    run.proxy = null;
    await run.sshd.stop();
    run.sshd = null;
  },

  async "a question left unanswered past the attempt's 15 seconds stays on screen, and a late trust stores the key"({
    session,
  }) {
    const page = new Page(session);
    run.sshd = await new Sshd().start();
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.text(WARNING, "h2");
    const shown = await page.css(".terminal-pane__overlay p");
    equal(await page.textOf(shown), TIMED_OUT);
    equal((await page.allByText(WARNING, "h2")).length, 1, "the question after the attempt timed out");
    await page.clickText("Replace Key & Connect", "button");
    await page.gone(DIALOG, 5000);
    // The failed tab stays as it was; the next connection finds the key trusted.
    equal(await page.textOf(await page.css(".terminal-pane__overlay p")), TIMED_OUT);
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.waitForTerminal(0, PROMPT, "the shell's prompt without a question");
    equal((await page.all(DIALOG)).length, 0, "a question for the trusted key");
  },
};
