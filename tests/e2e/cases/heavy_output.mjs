// Commands that flood the terminal, against a real OpenSSH server on loopback port 22: a
// long seq is drawn to its last line, memory stops growing while output pours in, Ctrl+C
// brings the prompt back, and another tab keeps working meanwhile. How fast and how little
// (the goals) is measured by bench/heavy_output.sh.
import { ok } from "../assert.mjs";
import { quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { FLOOD, interrupt, lastLine, programPid, PROMPT } from "../flood.mjs";
import { treePss } from "../processes.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const run = { sshd: null, page: null };

const FLOOD_SECONDS = 30;
const MB = 1024;
// Growth without limit: the flood's second half holds much more than its first, or the
// program takes more than a machine can spare.
const RUNAWAY_GROWTH = 1.5;
const RUNAWAY_SLACK_MB = 100;
const RUNAWAY_MB = 1024;

/** Waits until a pane shows `pattern`; how long the output takes depends on the machine, so it
 *  fails only once the pane's last line has stood still for `stillMs`. */
async function untilWhileDrawing(page, pane, pattern, what, stillMs = 60000) {
  let last = null;
  let movedAt = Date.now();
  for (;;) {
    const text = (await page.terminals())[pane] ?? "";
    if (pattern.test(text)) return;
    const line = await lastLine(page, pane);
    if (line !== last) {
      last = line;
      movedAt = Date.now();
    } else if (Date.now() - movedAt > stillMs) {
      throw new Error(`${what}: the output stood still for ${stillMs / 1000} s at ${JSON.stringify(line)}`);
    }
    await sleep(500);
  }
}

/** Clicks the nth session tab of the strip. */
async function selectTab(page, n) {
  const tabs = await page.all(".session-tab");
  await page.click(tabs[n]);
}

export async function teardown() {
  await run.sshd?.stop();
}

export const cases = {
  async "a quick connection opens a shell"({ session }) {
    const page = (run.page = new Page(session));
    run.sshd = await new Sshd().start();
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the shell's prompt");
  },

  async "seq 1 3000000 runs to its end and its last line is drawn"() {
    await run.page.typeCommand(0, "seq 1 3000000");
    await untilWhileDrawing(run.page, 0, /^3000000\n[^\n]*\$$/m, "the last number and the prompt");
  },

  async "a flood keeps memory bounded, another tab stays usable and Ctrl+C stops it at once"({ desktop }) {
    const { page } = run;
    if ((await page.all(".host-row")).length === 0) await page.clickText("Quick Connect", "span");
    // A host that has a session already opens another on a double click.
    await page.doubleClick(await page.css(".host-row"));
    await page.until(async () => (await page.all(".session-tab")).length === 2, "a second tab");
    await page.waitForTerminal(0, PROMPT, "the second tab's prompt");

    await selectTab(page, 0);
    // Idle: both tabs open and at rest, before the flood.
    await sleep(2000);
    const idleKib = treePss(programPid(desktop)).kib;
    await page.typeCommand(0, FLOOD);
    await page.waitForTerminal(0, /^A{60,}$/m, "the flood");
    const peakKib = [0, 0];
    const began = Date.now();
    for (const end = began + FLOOD_SECONDS * 1000; Date.now() < end;) {
      const half = Date.now() - began < (FLOOD_SECONDS * 1000) / 2 ? 0 : 1;
      peakKib[half] = Math.max(peakKib[half], treePss(programPid(desktop)).kib);
      await sleep(250);
    }
    const [firstMb, secondMb] = peakKib.map((kib) => (kib - idleKib) / MB);
    const over = `${firstMb.toFixed(1)} MB then ${secondMb.toFixed(1)} MB over the idle value (${(idleKib / MB).toFixed(1)} MB)`;
    ok(secondMb <= firstMb * RUNAWAY_GROWTH + RUNAWAY_SLACK_MB, `memory kept growing during the flood: ${over}`);
    ok(Math.max(firstMb, secondMb) <= RUNAWAY_MB, `memory ran away during the flood: ${over}`);

    await selectTab(page, 1);
    await page.typeCommand(0, "echo other-$((3*3))");
    await page.waitForTerminal(0, /^other-9$/m, "the other tab's output", 20000);

    await selectTab(page, 0);
    await page.click((await page.all(".tab-container:not(.tab-container--hidden) .xterm-screen"))[0]);
    // The prompt comes back (within interrupt's 20 s) and a typed command runs.
    await interrupt(page, 0);
    await page.typeCommand(0, "echo after-$((40+2))");
    await page.waitForTerminal(0, /^after-42$/m, "the command typed after the flood", 20000);
  },
};
