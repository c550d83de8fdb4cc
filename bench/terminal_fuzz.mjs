// Random control sequences with huge counts `cat` in the real window; see terminal_fuzz.sh.
import { chmodSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { randomOutput } from "../ui/tests/shared/randomSequences.mjs";
import { connectToLoopback } from "../tests/e2e/library.mjs";
import { enterOwnNetwork } from "../tests/e2e/own_network.mjs";
import { Page } from "../tests/e2e/page.mjs";
import { Sshd } from "../tests/e2e/sshd.mjs";
import { Desktop } from "../tests/e2e/webdriver.mjs";
import { loadAverageLine } from "./machine.mjs";

enterOwnNetwork();

const [binary, roundsText, sequencesText] = process.argv.slice(2);
const rounds = Number(roundsText);
const SEQUENCES = Number(sequencesText);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (bytes) => bytes / (1024 * 1024);

// Runs in the page: the longest time the page's main thread went without running a timer.
const WATCH_STALLS = `
  if (!window.__stalls) {
    window.__stalls = { worst: 0, last: performance.now() };
    const tick = () => {
      const now = performance.now();
      window.__stalls.worst = Math.max(window.__stalls.worst, now - window.__stalls.last);
      window.__stalls.last = now;
      setTimeout(tick, 0);
    };
    tick();
  }
  window.__stalls.worst = 0;`;

/** Milliseconds from Enter to the marker after the file drawn, and the page's longest stall meanwhile. */
async function catFile(page, file, marker) {
  await page.session.execute(WATCH_STALLS);
  const started = Date.now();
  await page.typeCommand(0, `cat ${file}; echo ${marker}-$((6*7))`);
  await page.waitForTerminal(0, new RegExp(`^${marker}-42$`, "m"), `the marker after ${file}`, 600000);
  const ms = Date.now() - started;
  const stall = await page.session.execute("return window.__stalls.worst;");
  return { ms, stall };
}

const desktop = await new Desktop().start();
const dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-bench-fuzz-"));
chmodSync(dir, 0o755);
const sshd = await new Sshd().start();
let session;
try {
  session = await desktop.launch(path.resolve(binary));
  await session.waitForPage();
  const page = new Page(session);
  await connectToLoopback(page);
  await page.typeCommand(0, "clear; stty size");
  const [rows, cols] = (await page.waitForTerminal(0, /^\d+ \d+$/m, "the grid size"))
    .match(/^(\d+) (\d+)$/m)
    .slice(1)
    .map(Number);

  const results = { hostile: [], calm: [] };
  let fed = 0;
  let counted = 0;
  const bytes = { hostile: 0, calm: 0 };
  for (let round = 1; round <= rounds; round++) {
    const generated = randomOutput({ seed: round, sequences: SEQUENCES, rows, cols });
    fed += SEQUENCES;
    counted += generated.counted;
    // Each file ends with a reset, so the marker after it is drawn as text.
    const files = { hostile: generated.output, calm: generated.wellBehaved };
    for (const [kind, data] of Object.entries(files)) {
      const file = path.join(dir, `${kind}-${round}`);
      writeFileSync(file, Buffer.concat([data, Buffer.from("\x1bc")]), { mode: 0o644 });
      bytes[kind] += statSync(file).size;
    }
    // The two kinds alternate, the calm one first in every other round.
    const order = round % 2 === 1 ? ["hostile", "calm"] : ["calm", "hostile"];
    for (const kind of order)
      results[kind].push(await catFile(page, path.join(dir, `${kind}-${round}`), `${kind}${round}`));
  }
  await page.typeCommand(0, "clear; echo after-$((40+2))");
  await page.waitForTerminal(0, /^after-42$/m, "a command after the runs");

  const perMib = (kind) => median(results[kind].map((r) => r.ms)) / mib(bytes[kind] / rounds);
  const worst = (kind) => Math.max(...results[kind].map((r) => r.stall));
  const ms = (kind) => results[kind].map((r) => r.ms).join(" ");
  console.log(
    `${fed} random sequences (${counted} with a count, most over the ${cols}x${rows} screen) in ${rounds} files of ${mib(bytes.hostile / rounds).toFixed(2)} MiB, cat in the window:`,
  );
  console.log(
    `  as generated: ${perMib("hostile").toFixed(0)} ms per MiB (median), longest stall of the page ${worst("hostile").toFixed(0)} ms; rounds ${ms("hostile")} ms`,
  );
  console.log(
    `  peer, every count within the screen (${mib(bytes.calm / rounds).toFixed(2)} MiB a file): ${perMib("calm").toFixed(0)} ms per MiB, longest stall ${worst("calm").toFixed(0)} ms; rounds ${ms("calm")} ms`,
  );
  console.log(
    `  ratio ${(perMib("hostile") / perMib("calm")).toFixed(2)}; a command typed after the runs drew its output`,
  );
  console.log(loadAverageLine());
} finally {
  await session?.end();
  await sshd.stop();
  await desktop.stop();
  rmSync(dir, { recursive: true, force: true });
}
