// A command that floods the terminal, against a real OpenSSH server on loopback port 22: a
// long seq is drawn to its last line.
import { ok } from "../assert.mjs";
import { quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { CTRL_C_LIMIT_MS, FLOOD, interrupt, MEMORY_BOUND_MB, programPid, PROMPT } from "../flood.mjs";
import { treePss } from "../processes.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const run = { sshd: null, page: null, idleKib: 0 };

const FLOOD_SECONDS = 30;
const MB = 1024;

/** Clicks the nth session tab of the strip. */
async function selectTab(page, n) {
  const tabs = await page.all(".session-tab");
  await page.click(tabs[n]);
}

export async function teardown() {
  await run.sshd?.stop();
}

export const cases = {
  async "a quick connection opens a shell"({ session, desktop }) {
    const page = (run.page = new Page(session));
    run.sshd = await new Sshd().start();
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the shell's prompt");
    await sleep(2000);
    run.idleKib = treePss(programPid(desktop)).kib;
  },

  async "seq 1 3000000 runs to its end and its last line is drawn"() {
    await run.page.typeCommand(0, "seq 1 3000000");
    await run.page.waitForTerminal(0, /^3000000\n[^\n]*\$$/m, "the last number and the prompt", 240000);
  },
};
