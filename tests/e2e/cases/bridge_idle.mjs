// A person's rhythm with pauses: click a host, type a command, close the tab, then leave the
// window alone for longer than the web engine keeps an idle script context, several rounds.
// The first click after each quiet spell must find the window alive and answering.
import { quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const PROMPT = /\$ ?$/m;
// Past the engine's idle time for a script context (about 10 s).
export const IDLE_MS = 11500;
const ROUNDS = Number(process.env.TARVIX_IDLE_ROUNDS ?? 4);

const run = { sshd: null };

export async function teardown() {
  await run.sshd?.stop();
}

/** Opens the host's group when its rows are folded away. */
export async function showHosts(page) {
  if ((await page.all(".host-row")).length === 0) await page.clickText("Quick Connect", "span");
}

/** One round: the host's row, a command and its answer, the tab closed. */
export async function hostRound(page, n) {
  await showHosts(page);
  await page.clickCss(".host-row");
  await page.waitForTerminal(0, PROMPT, `the prompt of round ${n}`);
  await page.typeCommand(0, `echo round-${n}-$((${n}*7))`);
  await page.waitForTerminal(0, new RegExp(`^round-${n}-${n * 7}$`, "m"), `the answer of round ${n}`);
  await page.clickCss('[title="Close session"]');
  await page.text("Quick Connection", "label");
}

export const cases = {
  async "a click after each idle spell still connects, types and closes"({ session }) {
    run.sshd = await new Sshd().start();
    const page = new Page(session);
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the first prompt");
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
    for (let n = 1; n <= ROUNDS; n++) {
      await sleep(IDLE_MS);
      await hostRound(page, n);
    }
    await page.until(async () => run.sshd.sessionProcesses() === 0, "the server's sessions to end");
  },
};
