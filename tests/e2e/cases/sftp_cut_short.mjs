// A download that the server never ends, cut short in the real window: closing the session's
// tab ends it at once, the connection goes, and nothing stays under the name the person chose.
// The server's SFTP side is a double whose one file keeps growing.
import { existsSync, mkdirSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { answerChooser } from "../file_chooser.mjs";
import { quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";

const run = { sshd: null };

export async function prepare({ binary }) {
  const double = path.join(path.dirname(binary), "fixtures", "bin", "stalling_sftp_server");
  run.sshd = await new Sshd().start({ sftp: `${double} growing-file` });
  return {};
}

export async function teardown() {
  await run.sshd?.stop();
}

const partFiles = (dir) => readdirSync(dir).filter((n) => n.endsWith(".part"));

export const cases = {
  async "closing the tab ends a download without end and leaves no file under the chosen name"({ session, desktop }) {
    const page = new Page(session);
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, /\$ ?$/m, "the prompt");
    await page.clickCss('[title="Toggle SFTP Panel"]');
    await page.rightClick(await page.text("growing.bin", "span"));
    await page.clickText("Download", "button");
    const folder = path.join(desktop.dir, "cut-short");
    mkdirSync(folder, { recursive: true });
    const chosen = path.join(folder, "growing.bin");
    await answerChooser(desktop, "Save File", ["ctrl+a", { text: chosen }, "Return"]);
    await page.until(
      async () => partFiles(folder).some((n) => statSync(path.join(folder, n)).size > 4 << 20),
      "the download to be under way",
    );
    ok(run.sshd.sessionProcesses() > 0, "no connection to the server");

    const closing = Date.now();
    await page.clickCss('[title="Close session"]');
    await page.until(async () => run.sshd.sessionProcesses() === 0, "the connection to close", 20000);
    const closedAfter = Date.now() - closing;
    await page.until(async () => partFiles(folder).length === 0, "the partial download to go", 20000);
    console.log(`note: the connection closed ${closedAfter} ms after the tab was closed`);
    ok(!existsSync(chosen), "a partial download stands under the chosen name");
    equal(readdirSync(folder).length, 0, readdirSync(folder).join(", "));
  },
};
