// Two sessions streaming output while a person switches between their tabs, then a quiet
// spell longer than the web engine's idle time, then typing into both again.
import { quickConnect } from "../library.mjs";
import { IDLE_MS, PROMPT, Page, STREAM, STREAM_DONE, answers, openAnother, selectTab, tabs } from "../rhythm.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const run = { sshd: null };

export async function teardown() {
  await run.sshd?.stop();
}

export const cases = {
  async "two streaming sessions keep their output while their tabs are switched"({ session }) {
    run.sshd = await new Sshd().start();
    const page = new Page(session);
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the first prompt");
    await openAnother(page, 2);

    await page.typeCommand(0, STREAM);
    await selectTab(page, 0);
    await page.typeCommand(0, STREAM);
    const until = Date.now() + 8000;
    for (let tab = 1; Date.now() < until; tab = 1 - tab) {
      await selectTab(page, tab);
      await sleep(250);
    }
    for (const tab of [0, 1]) {
      await selectTab(page, tab);
      await page.waitForTerminal(0, STREAM_DONE, `the end of tab ${tab + 1}'s stream`);
    }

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
