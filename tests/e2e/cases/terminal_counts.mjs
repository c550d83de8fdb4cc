// Counts no screen can show, from a real OpenSSH server on loopback: `cat` of a file that holds
// every count-taking sequence with a count of 2147483647 (after ESC [ and as C1 CSI) leaves
// the window working: the next command's output is drawn there and in a second tab.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { connectToLoopback } from "../library.mjs";
import { Page } from "../page.mjs";
import { PROMPT } from "../flood.mjs";
import { Sshd } from "../sshd.mjs";

const run = { sshd: null, page: null, dir: null };

const COUNT = 2147483647;
// The final bytes (with intermediates) of the sequences that take a count.
const FINALS = ["A", "B", "E", "F", "L", "M", "S", "T", "e", "@", "C", "D", "I", "P", "X", "Z", "a"];
const FINALS_WITH_INTERMEDIATES = [" @", " A", "'}", "'~"];

/** The file's bytes: each sequence after ESC [ and after C1 CSI, a repeat after a character. */
function countsFile() {
  const parts = [];
  for (const csi of ["\x1b[", "\xc2\x9b"]) {
    for (const final of [...FINALS, ...FINALS_WITH_INTERMEDIATES]) parts.push(`${csi}${COUNT}${final}`);
    parts.push(`x${csi}${COUNT}b`);
  }
  return Buffer.from(`${parts.join("")}\r\n`, "latin1");
}

/** Clicks the nth tab of the strip. */
async function selectTab(page, n) {
  await page.click((await page.all(".session-tab"))[n]);
}

export async function teardown() {
  await run.sshd?.stop();
  if (run.dir) rmSync(run.dir, { recursive: true, force: true });
}

export const cases = {
  async "cat of every count at 2147483647 leaves both tabs drawing the next command's output"({ session }) {
    const page = (run.page = new Page(session));
    run.sshd = await new Sshd().start();
    // A file the server's user can read.
    run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-counts-"));
    chmodSync(run.dir, 0o755);
    const file = path.join(run.dir, "counts");
    writeFileSync(file, countsFile(), { mode: 0o644 });

    await connectToLoopback(page);
    // The quick connection's host, in its group; a host that has a session already opens
    // another on a double click.
    if ((await page.all(".host-row")).length === 0) await page.clickText("Quick Connect", "span");
    await page.doubleClick(await page.css(".host-row"));
    await page.until(async () => (await page.all(".session-tab")).length === 2, "a second tab");
    await page.waitForTerminal(0, PROMPT, "the second tab's prompt");

    await selectTab(page, 0);
    // The sequences clear the screen; the shell takes the next command once cat has ended.
    await page.typeCommand(0, `cat ${file}`);
    await page.typeCommand(0, "echo next-$((6*7))");
    await page.waitForTerminal(0, /next-42/, "the output of the command after cat");

    await selectTab(page, 1);
    await page.typeCommand(0, "echo other-$((3*3))");
    await page.waitForTerminal(0, /other-9/, "the second tab's output");

    await selectTab(page, 0);
    await page.typeCommand(0, "clear; echo again-$((5+5))");
    await page.waitForTerminal(0, /^again-10$/m, "the first tab's output after the second tab's");
  },
};
