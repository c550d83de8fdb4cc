// A server whose shell ends as soon as it opens, in the real window: the session is connected
// again and again at once, never shown as failed, until the person closes its tab.
import { equal, ok } from "../assert.mjs";
import { quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const run = { sshd: null };

export async function teardown() {
  await run.sshd?.stop();
}

/** The logins the server has accepted so far. */
const logins = () => (run.sshd.log.match(/Accepted password for /g) ?? []).length;

export const cases = {
  async "a shell that ends at once is reconnected again and again until the tab is closed"({ session }) {
    const page = new Page(session);
    run.sshd = await new Sshd().start({ extraConfig: ["ForceCommand true"] });
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickCss('[role="dialog"][aria-labelledby="host-key-heading"] > div:last-child > button:last-child');
    // Six failed attempts would end the session; a shell that ends is no failure.
    await page.until(
      async () => logins() >= 10,
      () => `ten logins, not ${logins()}`,
    );
    equal((await page.all(".terminal-pane__overlay")).length, 0, "the tab shows a failure");
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
    // A reconnect already under way may still log in once.
    await sleep(1000);
    const after = logins();
    await sleep(2000);
    ok(logins() === after, `logins after the close: ${after} then ${logins()}`);
  },
};
