// Keystrokes on their way to the server: typed as fast as WebDriver types, they arrive in
// order; a server that stops reading holds up only its own session's keys.
import { readFileSync, rmSync } from "node:fs";
import { addHost } from "../library.mjs";
import { ENTER } from "../page.mjs";
import { descendants } from "../processes.mjs";
import { PROMPT, Page, answers, firstConnection, selectTab, tabs } from "../rhythm.mjs";
import { Sshd } from "../sshd.mjs";

const FROZEN_PORT = 2241;
const TYPED_FILE = "/tmp/tarvix-e2e-typed.txt";
const run = { sshd: null, frozen: null };

export async function teardown() {
  run.frozen?.signal("SIGCONT");
  await run.frozen?.stop();
  await run.sshd?.stop();
  rmSync(TYPED_FILE, { force: true });
}

// Sends `signal` to the server and every process it runs for its connections.
function signalTree(sshd, signal) {
  for (const pid of [sshd.child.pid, ...descendants(sshd.child.pid)]) {
    try {
      process.kill(pid, signal);
    } catch {
      // Gone meanwhile.
    }
  }
}

// 5,000 characters in lines of 100, each line numbered, so that any key out of place shows.
function numberedLines() {
  const letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const lines = [];
  for (let n = 0; n < 50; n++) {
    let line = `${String(n).padStart(3, "0")}:`;
    while (line.length < 100) line += letters[(n * 7 + line.length) % letters.length];
    lines.push(line);
  }
  return lines;
}

export const cases = {
  async "5,000 characters typed as fast as WebDriver types reach the server in order"({ session }) {
    run.sshd = await new Sshd().start();
    const page = new Page(session);
    await firstConnection(page);
    rmSync(TYPED_FILE, { force: true });
    await page.typeCommand(0, `cat > ${TYPED_FILE}`);
    const lines = numberedLines();
    // One action sequence: every key goes out as soon as it is pressed.
    await page.keys(lines.join(ENTER) + ENTER);
    await page.keys("d", { ctrl: true });
    await page.waitForTerminal(0, /^049:.*\n.*\$ ?$/m, "the prompt after the typed lines");
    const received = readFileSync(TYPED_FILE, "utf8");
    if (received !== lines.join("\n") + "\n") {
      const got = received.split("\n");
      const first = lines.findIndex((l, i) => got[i] !== l);
      throw new Error(`the server received the lines out of order from line ${first}: ${JSON.stringify(got[first])}`);
    }
    await page.clickCss('[title="Close session"]');
    await tabs(page, 0);
  },

  async "a server that stops reading holds up only its own session; another server's keeps echoing"({ session }) {
    run.frozen = await new Sshd().start({ port: FROZEN_PORT });
    run.frozen.signal = (signal) => signalTree(run.frozen, signal);
    const page = new Page(session);
    await firstConnection(page);
    await addHost(page, { group: "Quick Connect", name: "Frozen Box", port: FROZEN_PORT });
    await page.doubleClick(await page.text("Frozen Box", "span"));
    await page.clickText("Trust & Connect", "button");
    await tabs(page, 2);
    await page.waitForTerminal(0, PROMPT, "the second server's prompt");

    run.frozen.signal("SIGSTOP");
    await pasteIntoTerminal(page, "x".repeat(PASTE_BYTES));
    await page.keys("y".repeat(KEYS_AFTER_PASTE));
    await selectTab(page, 0);
    await answers(page, "still-echoing");

    run.frozen.signal("SIGCONT");
    await selectTab(page, 1);
    await page.keys("u", { ctrl: true });
    await answers(page, "thawed");
  },
};
