// A Dropbear server in the real window: the shell, the SFTP panel and the stats bar's polled
// commands share one connection for two minutes, and the connection lasts. The server's
// commands end their output a moment before they exit, as on a busy host, so the server
// learns of each exit while the program may already open the next command's channel.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { equal, equalDeep, ok } from "../assert.mjs";
import { Dropbear } from "../dropbear.mjs";
import { PROMPT } from "../flood.mjs";
import { quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const DURATION_MS = 2 * 60 * 1000;

const LATE_EXIT = `#!/bin/bash
case "$SSH_ORIGINAL_COMMAND" in
  "") exec /bin/bash -l ;;
  */sftp-server) exec "$SSH_ORIGINAL_COMMAND" ;;
  *) /bin/bash -c "$SSH_ORIGINAL_COMMAND"; exec >/dev/null 2>&1; sleep 0.00$((RANDOM % 4)) ;;
esac
`;

const run = { dropbear: null, dir: null };

export async function prepare() {
  run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-late-exit-"));
  chmodSync(run.dir, 0o755);
  const command = path.join(run.dir, "late_exit");
  writeFileSync(command, LATE_EXIT, { mode: 0o755 });
  run.dropbear = await new Dropbear().start({ command });
  return {};
}

export async function teardown() {
  await run.dropbear?.stop();
  rmSync(run.dir, { recursive: true, force: true });
}

const shown = (session, css) =>
  session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);

export const cases = {
  async "the shell, the file panel and the polled figures share one Dropbear connection"({ session }) {
    const page = new Page(session);
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the shell's prompt");
    await page.clickCss('[title="Toggle SFTP Panel"]');
    await page.until(async () => (await page.all(".sftp-row")).length > 0, "the panel's listing");
    await page.css(".stats-bar__meter");

    const end = Date.now() + DURATION_MS;
    for (let n = 1; Date.now() < end; n++) {
      await page.typeCommand(0, `echo tick-$((${n}*1000+1))`);
      await page.waitForTerminal(0, new RegExp(`tick-${n * 1000 + 1}`), `the shell's answer ${n}`);
      await page.clickCss('[title="Refresh"]');
      await page.until(async () => (await page.all(".sftp-row")).length > 0, `listing ${n}`);
      equalDeep(run.dropbear.failures(), [], `the server's connection process failed after ${n} rounds`);
      await sleep(5000);
    }
    equalDeep(run.dropbear.failures(), []);
    equal(run.dropbear.logins(), 1, "the session connected again");
    ok((await page.all(".stats-bar__meter")).length > 0, "the stats bar lost its figures");
    equal(await shown(session, ".stats-bar__waiting"), null);
  },
};
