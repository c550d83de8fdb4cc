// A person's rhythm with pauses: click a host, type a command, close the tab, then leave the
// window alone for longer than the web engine keeps an idle script context, several rounds.
// The first click after each quiet spell must find the window alive and answering.
import { IDLE_MS, Page, firstConnection, hostRound } from "../rhythm.mjs";
import { Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const ROUNDS = Number(process.env.TARVIX_IDLE_ROUNDS ?? 4);

const run = { sshd: null };

export async function teardown() {
  await run.sshd?.stop();
}

export const cases = {
  async "a click after each idle spell still connects, types and closes"({ session }) {
    run.sshd = await new Sshd().start();
    const page = new Page(session);
    await firstConnection(page);
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
    for (let n = 1; n <= ROUNDS; n++) {
      await sleep(IDLE_MS);
      await hostRound(page, n);
    }
    await page.until(async () => run.sshd.sessionProcesses() === 0, "the server's sessions to end");
  },
};
