// Random control sequences with huge counts `cat` in the real window; see terminal_fuzz.sh.
import { chmodSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { randomOutput } from "../ui/tests/shared/randomSequences.mjs";
import { connectToLoopback } from "../tests/e2e/library.mjs";
import { enterOwnNetwork } from "../tests/e2e/own_network.mjs";
import { Page } from "../tests/e2e/page.mjs";
import { launchedBy } from "../tests/e2e/processes.mjs";
import { Sshd } from "../tests/e2e/sshd.mjs";
import { Desktop } from "../tests/e2e/webdriver.mjs";
import { loadAverageLine } from "./machine.mjs";

enterOwnNetwork();

const [binary, roundsText, sequencesText, floodsText] = process.argv.slice(2);
const rounds = Number(roundsText);
const SEQUENCES = Number(sequencesText);

// Floods of what costs per item, not per byte, each beside a peer of the same size that asks
// for nothing: terminal queries, each answered into the session (20,000 times device
// attributes of both kinds, the cursor's place and the status: 80,000 queries), and combining
// marks (100,000 on one character, then 250,000 on each of four), against precomposed letters.
const FLOODS = {
  queries: {
    what: "80,000 queries",
    flood: "\x1b[c\x1b[>c\x1b[6n\x1b[5n".repeat(20000),
    peer: "\x1b[1m\x1b[0m\x1b[2m\x1b[m".repeat(20000),
  },
  marks: {
    what: "1,100,000 combining marks on five characters",
    flood: `e${"\u0301".repeat(100000)}\r\n${[..."abcd"].map((c) => c + "\u0301".repeat(250000)).join("")}`,
    peer: "\u00e9".repeat(100000 + 500002),
  },
};
const floods = (floodsText ?? Object.keys(FLOODS).join(",")).split(",").filter((name) => name !== "");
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

/** The most threads the process had at one time while `during` ran, sampled every 20 ms. */
async function peakThreads(pid, during) {
  let peak = 0;
  const sample = () => {
    try {
      const threads = Number(/^Threads:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
      peak = Math.max(peak, threads);
    } catch {
      // Gone: the run after it says so.
    }
  };
  const timer = setInterval(sample, 20);
  try {
    sample();
    const result = await during();
    sample();
    return { ...result, threads: peak };
  } finally {
    clearInterval(timer);
  }
}

/** Milliseconds from Enter to the marker after the file drawn, and the page's longest stall
 *  meanwhile. The shell takes in what the terminal answered until a second passes without
 *  more, so that none of it is left for the next command. */
async function catFile(page, file, marker) {
  await page.session.execute(WATCH_STALLS);
  const started = Date.now();
  const drain = "while read -rs -t 1 -d x _; do :; done";
  await page.typeCommand(0, `cat ${file}; ${drain}; echo ${marker}-$((6*7))`);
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
    const generated = randomOutput({
      seed: round,
      sequences: SEQUENCES,
      rows,
      cols,
    });
    fed += SEQUENCES;
    counted += generated.counted;
    // Each file ends with a reset, so the marker after it is drawn as text.
    const files = { hostile: generated.output, calm: generated.wellBehaved };
    for (const [kind, data] of Object.entries(files)) {
      const file = path.join(dir, `${kind}-${round}`);
      writeFileSync(file, Buffer.concat([data, Buffer.from("\x1bc")]), {
        mode: 0o644,
      });
      bytes[kind] += statSync(file).size;
    }
    // The two kinds alternate, the calm one first in every other round.
    const order = round % 2 === 1 ? ["hostile", "calm"] : ["calm", "hostile"];
    for (const kind of order)
      results[kind].push(await catFile(page, path.join(dir, `${kind}-${round}`), `${kind}${round}`));
  }
  const floodResults = {};
  const program = launchedBy(desktop.driver.pid, "tarvix");
  for (const name of floods) {
    const { flood, peer } = FLOODS[name];
    for (const [kind, text] of [
      ["flood", flood],
      ["peer", peer],
    ]) {
      const file = path.join(dir, `${name}-${kind}`);
      writeFileSync(file, Buffer.concat([Buffer.from(text, "utf8"), Buffer.from("\x1bc")]), { mode: 0o644 });
      floodResults[`${name}-${kind}`] = {
        ...(await peakThreads(program, () => catFile(page, file, `${name}${kind}`))),
        bytes: statSync(file).size,
      };
    }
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
  for (const name of floods) {
    const [flood, peer] = [floodResults[`${name}-flood`], floodResults[`${name}-peer`]];
    console.log(
      `  ${FLOODS[name].what} (${mib(flood.bytes).toFixed(2)} MiB): ${flood.ms} ms to the next command's output, longest stall ${flood.stall.toFixed(0)} ms, at most ${flood.threads} threads; peer (${mib(peer.bytes).toFixed(2)} MiB): ${peer.ms} ms, longest stall ${peer.stall.toFixed(0)} ms, at most ${peer.threads} threads`,
    );
  }
  console.log(loadAverageLine());
} finally {
  await session?.end();
  await sshd.stop();
  await desktop.stop();
  rmSync(dir, { recursive: true, force: true });
}
