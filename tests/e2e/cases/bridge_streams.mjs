// Two sessions streaming output while a person switches between their tabs, then a quiet
// spell longer than the web engine's idle time, then typing into both again.
import { IDLE_MS, Page, answers, firstConnection, openAnother, selectTab, streamBoth, tabs } from "../rhythm.mjs";
import { Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const run = { sshd: null };

export async function teardown() {
  await run.sshd?.stop();
}

export const cases = {
  async "two streaming sessions keep their output while their tabs are switched"({ session }) {
    run.sshd = await new Sshd().start();
    const page = new Page(session);
    await firstConnection(page);
    await openAnother(page, 2);

    await streamBoth(page, 8000);

    await sleep(IDLE_MS);
    for (const tab of [0, 1]) {
      await selectTab(page, tab);
      await answers(page, `after-idle-${tab}`);
    }
    for (let left = 2; left > 0; left--) {
      await page.clickCss('[title="Close session"]');
      await tabs(page, left - 1);
    }
    await page.until(async () => run.sshd.sessionProcesses() === 0, "the server's sessions to end");
  },
};
