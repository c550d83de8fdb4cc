// A file of terminal queries, from a real OpenSSH server on loopback: `cat` of 80,000 queries
// (ESC[c ESC[>c ESC[6n ESC[5n, 20,000 times) leaves the program running with its threads
// bounded while the terminal answers every one, the answers reach the server in the order
// asked, and the next command's output is drawn.
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import * as assert from "../assert.mjs";
import { connectToLoopback } from "../library.mjs";
import { Page } from "../page.mjs";
import { programPid } from "../flood.mjs";
import { running } from "../processes.mjs";
import { Sshd } from "../sshd.mjs";

const run = { sshd: null, dir: null };

const ROUNDS = 20000;
const ESC = "\x1b";
const QUERIES = `${ESC}[c${ESC}[>c${ESC}[6n${ESC}[5n`;
// Threads the backend may add while it answers, beyond those it had with the session open.
const THREAD_ALLOWANCE = 64;

/** The backend's thread count now (0 once it is gone). */
function threads(pid) {
  try {
    return Number(/^Threads:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
}

export async function teardown() {
  await run.sshd?.stop();
  if (run.dir) rmSync(run.dir, { recursive: true, force: true });
}

export const cases = {
  async "cat of 80,000 queries keeps the threads bounded and every answer reaches the server in order"({
    session,
    desktop,
  }) {
    const page = new Page(session);
    run.sshd = await new Sshd().start();
    // The server's user reads the queries and writes what its terminal received here.
    run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-queries-"));
    chmodSync(run.dir, 0o777);
    const queries = path.join(run.dir, "queries");
    const answers = path.join(run.dir, "answers");
    writeFileSync(queries, QUERIES.repeat(ROUNDS), { mode: 0o644 });

    await connectToLoopback(page);
    const pid = programPid(desktop);
    const before = threads(pid);
    let peak = before;
    const sampler = setInterval(() => {
      peak = Math.max(peak, threads(pid));
    }, 20);
    try {
      // Raw and silent, a reader takes the answers from the terminal while cat sends the queries;
      // the Z typed once cat is done ends them.
      await page.typeCommand(
        0,
        `bash -c 'stty raw -echo; { IFS= read -r -d Z a </dev/tty; printf %s "$a" >${answers}; } & ` +
          `cat ${queries}; printf "flood-%s\\r\\n" done; wait; stty sane; echo saved-$(wc -c <${answers})'`,
      );
      await page.waitForTerminal(0, /flood-done/, "the end of the queries", 120000);
      await page.keys("Z");
      await page.waitForTerminal(0, /saved-\d+/, "the answers saved", 60000);
    } finally {
      clearInterval(sampler);
    }
    assert.ok(running(pid), "the program ended");
    assert.ok(
      peak <= before + THREAD_ALLOWANCE,
      `the backend went from ${before} to ${peak} threads while it answered`,
    );

    const got = readFileSync(answers, "latin1");
    // One answer of each query, in the order asked: ESC [ ? … c, ESC [ > … c, ESC [ row ; col R, ESC [ 0 n.
    const first = new RegExp(`^${ESC}\\[\\?[\\d;]*c${ESC}\\[>[\\d;]*c${ESC}\\[\\d+;\\d+R${ESC}\\[0n`).exec(got);
    assert.ok(first, `the answers do not start with one of each: ${JSON.stringify(got.slice(0, 60))}`);
    assert.equal(got.length, first[0].length * ROUNDS, "every query answered once");
    assert.ok(got === first[0].repeat(ROUNDS), "the answers reached the server out of order");

    await page.typeCommand(0, "echo next-$((6*7))");
    await page.waitForTerminal(0, /next-42/, "the output of the command after the queries");
  },
};
