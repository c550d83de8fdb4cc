// A folder past the listing's cap in the real window: its names come in parts, the last of which
// is the limit's failure. The panel shows that text alone, none of the names before it, keeps the
// folder it showed, and the session goes on. The server's SFTP side is a double whose folder
// "many" holds one name more than the cap.
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { PROMPT } from "../flood.mjs";
import { quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";

const CAP = 1_000_000;
const LIMIT =
  "Failed to list directory: Limit exceeded: the folder holds more than 1,000,000 names or 256 MiB of names";

const run = { sshd: null };

export async function prepare({ binary }) {
  const double = path.join(path.dirname(binary), "fixtures", "bin", "stalling_sftp_server");
  run.sshd = await new Sshd().start({
    sftp: `${double} large-listing ${CAP + 1} 1`,
  });
  return {};
}

export async function teardown() {
  await run.sshd?.stop();
}

const shown = (session, css) =>
  session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);

export const cases = {
  async "a folder of one name past the cap shows the limit's text and keeps the folder shown before"({ session }) {
    const page = new Page(session);
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the shell's prompt");
    await page.clickCss('[title="Toggle SFTP Panel"]');
    await page.clickText("many", "span");
    await page.until(async () => (await shown(session, ".sftp-error-text")) !== null, "the listing's failure", 120000);
    equal(await shown(session, ".sftp-error-text"), LIMIT);
    equal(await shown(session, ".sftp-path-text"), "/");
    equal((await page.all(".sftp-row")).length, 0, "rows stand beside the failure");
    await page.clickText("Try Again", "button");
    await page.text("many", "span");
    equal(await shown(session, ".sftp-count"), "1 Items");
    await page.typeCommand(0, "echo still-$((6*7))");
    await page.waitForTerminal(0, /still-42/, "the shell's answer");
    ok(run.sshd.sessionProcesses() > 0, "the connection is gone");
  },
};
