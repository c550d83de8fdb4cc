// Keystrokes on their way to the server: typed as fast as WebDriver types, they arrive in
// order; a server that stops reading holds up only its own session's keys.
import { spawn } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { addHost, quickConnect } from "../library.mjs";
import { ENTER } from "../page.mjs";
import { commandName, descendants } from "../processes.mjs";
import { PROMPT, Page, answers, selectTab, showHosts, tabs } from "../rhythm.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";

const FROZEN_PORT = 2241;
// Its own name, so that runs side by side do not write or remove each other's file.
const TYPED_FILE = `/tmp/tarvix-e2e-typed-${process.pid}.txt`;
// More than a stopped server takes (the channel's window, 2 MiB), so that the session waits
// in the middle of writing it; then more keystrokes than the session's input channel holds.
const PASTE_BYTES = 3 << 20;
const KEYS_AFTER_PASTE = 300;
const run = { sshd: null, frozen: null, clipboard: null };
// The visible tab's terminal, as a selector in page scripts.
const TERMINAL = JSON.stringify(".tab-container:not(.tab-container--hidden)");

export async function teardown() {
  run.clipboard?.kill();
  run.frozen?.signal("SIGCONT");
  await run.frozen?.stop();
  await run.sshd?.stop();
  rmSync(TYPED_FILE, { force: true });
}

// Sends `signal` to the server and to the server processes it runs for its connections, not to
// the login shell or what the shell runs: a shell that saw its command stop would take the
// terminal back from it.
function signalServer(sshd, signal) {
  const server = descendants(sshd.child.pid).filter((pid) => commandName(pid).startsWith("sshd"));
  for (const pid of [sshd.child.pid, ...server]) {
    try {
      process.kill(pid, signal);
    } catch {
      // Gone meanwhile.
    }
  }
}

// The welcome screen's quick connection to the first server, its key trusted when asked.
async function connectTrusting(page) {
  await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
  await page.until(
    async () =>
      (await page.allByText("Trust & Connect", "button")).length > 0 || PROMPT.test((await page.terminals())[0] ?? ""),
    "the key question or the prompt",
  );
  if ((await page.allByText("Trust & Connect", "button")).length > 0) await page.clickText("Trust & Connect", "button");
  await page.waitForTerminal(0, PROMPT, "the first server's prompt");
}

// Puts `text` on the clipboard, as another program does where a person copies it, and pastes
// it into the terminal that has the keyboard with Ctrl+Shift+V.
async function pasteIntoTerminal(page, desktop, text) {
  run.clipboard?.kill();
  const clipboard = spawn("xclip", ["-selection", "clipboard", "-quiet"], {
    env: desktop.env,
    stdio: ["pipe", "ignore", "pipe"],
  });
  run.clipboard = clipboard;
  // It says so once it holds the selection.
  await new Promise((resolve, reject) => {
    clipboard.stderr.on("data", (d) => String(d).includes("Waiting for selection") && resolve());
    clipboard.on("exit", (code) => reject(new Error(`xclip ended (${code})`)));
    clipboard.stdin.end(text);
  });
  await page.keys("V", { ctrl: true, shift: true });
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
    run.sshd ??= await new Sshd().start();
    const page = new Page(session);
    await connectTrusting(page);
    rmSync(TYPED_FILE, { force: true });
    await page.typeCommand(0, `cat > ${TYPED_FILE}`);
    const lines = numberedLines();
    // One WebDriver command: every key goes out as soon as it is pressed.
    await page.typeInto(
      await page.css(".tab-container:not(.tab-container--hidden) .xterm-helper-textarea"),
      lines.join(ENTER) + ENTER,
    );
    const expected = lines.join("\n") + "\n";
    const received = () => (existsSync(TYPED_FILE) ? readFileSync(TYPED_FILE, "utf8") : "");
    await page.until(async () => received().length >= expected.length, "every typed line at the server");
    if (received() !== expected) {
      const got = received().split("\n");
      const first = lines.findIndex((l, i) => got[i] !== l);
      throw new Error(`the server received the lines out of order from line ${first}: ${JSON.stringify(got[first])}`);
    }
    await page.keys("d", { ctrl: true });
    await page.waitForTerminal(0, PROMPT, "the prompt after the typed lines");
    await page.clickCss('[title="Close session"]');
    await tabs(page, 0);
  },

  async "the cursor blinks while the terminal has the keyboard and shows at once with a typed key's echo"({ session }) {
    run.sshd ??= await new Sshd().start();
    const page = new Page(session);
    await connectTrusting(page);
    // At every frame: whether the cursor is drawn, and whether the typed key's echo is there.
    await session.execute(`
      const shown = ${TERMINAL} + " .xterm-rows.xterm-focus .xterm-cursor";
      window.__frames = [];
      window.__framesDone = false;
      const frame = () => {
        const cursor = document.querySelector(shown);
        const rows = document.querySelector(${TERMINAL} + " .xterm-rows").textContent;
        window.__frames.push([!!cursor && getComputedStyle(cursor).backgroundColor !== "rgba(0, 0, 0, 0)",
                              /\\$ z\\s*$/.test(rows)]);
        if (!window.__framesDone) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);`);
    const frames = () => session.execute("return window.__frames");
    await page.until(async () => {
      const states = new Set((await frames()).map(([drawn]) => drawn));
      return states.has(true) && states.has(false);
    }, "the cursor drawn and hidden in turn");
    await page.until(async () => !(await frames()).at(-1)[0], "the cursor's hidden half");
    await page.keys("z");
    await page.until(async () => (await frames()).some(([, echoed]) => echoed), "the echo of the key");
    const first = (await frames()).find(([, echoed]) => echoed);
    await session.execute("window.__framesDone = true");
    if (!first[0]) throw new Error("the cursor was hidden in the first frame that showed the echo");
    await page.keys("u", { ctrl: true });
    await page.clickCss('[title="Close session"]');
    await tabs(page, 0);
  },

  async "a server that stops reading holds up only its own session; another server's keeps echoing"({
    session,
    desktop,
  }) {
    run.sshd ??= await new Sshd().start();
    run.frozen = await new Sshd().start({ port: FROZEN_PORT });
    run.frozen.signal = (signal) => signalServer(run.frozen, signal);
    const page = new Page(session);
    await connectTrusting(page);
    await addHost(page, { group: "Quick Connect", name: "Frozen Box", port: FROZEN_PORT });
    await showHosts(page);
    await page.doubleClick(await page.text("Frozen Box", "span"));
    await page.clickText("Trust & Connect", "button");
    await tabs(page, 2);
    await page.waitForTerminal(0, PROMPT, "the second server's prompt");

    // The shell hands what comes to a reader, whose line has no length limit, and answers
    // once the reader has had every byte of the paste, its Enter and the keys after it.
    const typed = PASTE_BYTES + 1 + KEYS_AFTER_PASTE;
    await page.typeCommand(
      0,
      `stty -icanon -echo; echo reading-$((2*2)); head -c ${typed} > /dev/null; stty sane; echo read-all-$((2*3))`,
    );
    await page.waitForTerminal(0, /^reading-4$/m, "the reader's start");

    run.frozen.signal("SIGSTOP");
    await pasteIntoTerminal(page, desktop, "x".repeat(PASTE_BYTES));
    // Enter also empties the terminal's input element, which the paste filled.
    await page.keys(ENTER);
    await page.keys("y".repeat(KEYS_AFTER_PASTE));
    await selectTab(page, 0);
    await answers(page, "still-echoing");

    // Thawed, the server gets every byte the session held for it, then takes keys again.
    run.frozen.signal("SIGCONT");
    await selectTab(page, 1);
    await page.waitForTerminal(0, /^read-all-6$/m, "the reader's answer that it had every typed byte");
    await answers(page, "thawed");
  },
};
