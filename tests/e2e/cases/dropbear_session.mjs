// A Dropbear server in the real window: the shell, the SFTP panel and the stats bar's polled
// commands share one connection for two minutes, and the connection lasts. The server's
// commands end their output a moment before they exit, as on a busy host. Dropbear ends the
// whole connection when it learns of a command's exit while a channel of the client is still
// without its command, so no command's channel may be opened before the one before it has
// exited; each command notes when it starts before the last one has ended.
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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

// Run by Dropbear for every shell, command and subsystem. A command holds the lock until it
// exits, up to 0.29 s after its output has ended.
const lateExit = (lock, early) => `#!/bin/bash
case "$SSH_ORIGINAL_COMMAND" in
  "") exec /bin/bash -l ;;
  */sftp-server) exec "$SSH_ORIGINAL_COMMAND" ;;
esac
exec 9>>${lock}
if ! flock -n 9; then
  echo "$SSH_ORIGINAL_COMMAND" >>${early}
  flock 9
fi
/bin/bash -c "$SSH_ORIGINAL_COMMAND"
exec >/dev/null 2>&1
sleep 0.$((RANDOM % 3))$((RANDOM % 10))
`;

const run = { dropbear: null, dir: null, early: null };

export async function prepare() {
  run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-late-exit-"));
  chmodSync(run.dir, 0o755);
  const lock = path.join(run.dir, "lock");
  run.early = path.join(run.dir, "started-early");
  for (const file of [lock, run.early]) {
    writeFileSync(file, "");
    chmodSync(file, 0o666);
  }
  const command = path.join(run.dir, "late_exit");
  writeFileSync(command, lateExit(lock, run.early), { mode: 0o755 });
  run.dropbear = await new Dropbear().start({ command });
  return {};
}

export async function teardown() {
  await run.dropbear?.stop();
  rmSync(run.dir, { recursive: true, force: true });
}

const startedEarly = () => readFileSync(run.early, "utf8").split("\n").filter(Boolean);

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
      equalDeep(startedEarly(), [], "commands started before the one before them had exited");
      await sleep(5000);
    }
    equalDeep(run.dropbear.failures(), []);
    equal(run.dropbear.logins(), 1, "the session connected again");
    ok((await page.all(".stats-bar__meter")).length > 0, "the stats bar lost its figures");
    equal(await shown(session, ".stats-bar__waiting"), null);
  },
};
