// Measures the program and xterm + `ssh -tt` in one run; see heavy_output.sh.
import { spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { CTRL_C_LIMIT_MS, FLOOD, interrupt, MEMORY_BOUND_MB, programPid } from "../tests/e2e/flood.mjs";
import { enterOwnNetwork } from "../tests/e2e/own_network.mjs";
import { connectToLoopback } from "../tests/e2e/library.mjs";
import { Page } from "../tests/e2e/page.mjs";
import { treePss } from "../tests/e2e/processes.mjs";
import { sleep } from "../tests/e2e/webdriver.mjs";
import { benchWindow, sshCommand } from "./ssh_peer.mjs";
import { loadAverageLine } from "./machine.mjs";

enterOwnNetwork();

const [binary, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText);
const windowsOnly = process.env.WINDOWS_ONLY === "1";
const COUNT = 3000000;
const FLOOD_SECONDS = 30;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (bytes) => bytes / (1024 * 1024);

// What `seq 1 COUNT` puts on the terminal: every number and CR LF.
let seqBytes = 0;
for (let digits = 1, from = 1; from <= COUNT; digits++, from *= 10) {
  seqBytes += (Math.min(COUNT, from * 10 - 1) - from + 1) * (digits + 2);
}

// Seconds `ssh -tt host seq…` takes inside xterm, less the same login running `true`;
// `fast` turns on xterm's fastScroll (no refresh for output scrolled off entirely).
async function xtermSeconds(desktop, dir, key, round, fast) {
  const out = path.join(dir, `xterm-${round}${fast ? "-fast" : ""}.txt`);
  const ssh = sshCommand(key);
  const script = path.join(dir, "xterm-run.sh");
  writeFileSync(
    script,
    [
      "t0=$(date +%s%N)",
      `${ssh} true`,
      "t1=$(date +%s%N)",
      `${ssh} 'seq 1 ${COUNT}'`,
      "t2=$(date +%s%N)",
      `echo "$t0 $t1 $t2" > ${out}`,
      "",
    ].join("\n"),
  );
  const options = fast ? ["-xrm", "XTerm*fastScroll: true"] : [];
  const xterm = spawn("xterm", [...options, "-geometry", "120x40", "-e", "sh", script], {
    env: desktop.env,
    stdio: "ignore",
  });
  while (!existsSync(out) || readFileSync(out, "utf8").split(" ").length < 3) {
    if (xterm.exitCode !== null && !existsSync(out)) throw new Error("xterm ended without a result");
    await sleep(50);
  }
  xterm.kill("SIGKILL");
  const [t0, t1, t2] = readFileSync(out, "utf8").trim().split(" ").map(Number);
  return (t2 - t1 - (t1 - t0)) / 1e9;
}

// Seconds from Enter to the last number drawn in the program's terminal.
async function tarvixSeconds(page, round) {
  const started = Date.now();
  await page.typeCommand(0, `seq 1 ${COUNT}; echo round-${round}`);
  await page.waitForTerminal(0, new RegExp(`^${COUNT}\\nround-${round}$`, "m"), "the last number", 600000);
  return (Date.now() - started) / 1000;
}

const { desktop, dir, key, session, stop } = await benchWindow(binary);
try {
  const page = new Page(session);
  await connectToLoopback(page);
  await sleep(3000);
  const idle = treePss(programPid(desktop));

  const ours = [];
  const theirs = [];
  const fastScroll = [];
  for (let round = 1; round <= rounds; round++) {
    ours.push(await tarvixSeconds(page, round));
    if (windowsOnly) continue;
    theirs.push(await xtermSeconds(desktop, dir, key, round, false));
    fastScroll.push(await xtermSeconds(desktop, dir, key, round, true));
  }
  const [t, x, f] = [median(ours), median(theirs), median(fastScroll)];
  const rate = (s) => mib(seqBytes) / s;
  const seconds = (xs) => xs.map((s) => s.toFixed(2)).join(" ");
  if (windowsOnly) {
    console.log(
      `seq 1 ${COUNT} (${mib(seqBytes).toFixed(1)} MiB drawn), median of ${rounds}: tarvix ${t.toFixed(2)} s = ${rate(t).toFixed(1)} MiB/s (goal: under 8 s); rounds ${seconds(ours)} s`,
    );
  } else {
    console.log(
      `seq 1 ${COUNT} (${mib(seqBytes).toFixed(1)} MiB drawn), median of ${rounds}: tarvix ${t.toFixed(2)} s = ${rate(t).toFixed(1)} MiB/s (goal: under 8 s), xterm + ssh -tt ${x.toFixed(2)} s = ${rate(x).toFixed(1)} MiB/s, xterm with fastScroll ${f.toFixed(2)} s = ${rate(f).toFixed(1)} MiB/s; ratio to xterm ${(x / t).toFixed(2)}, to xterm with fastScroll ${(f / t).toFixed(2)}`,
    );
    console.log(
      `  tarvix rounds: ${seconds(ours)} s; xterm rounds: ${seconds(theirs)} s; xterm with fastScroll: ${seconds(fastScroll)} s`,
    );
  }

  // At rest just before the flood, with the scrollback the seq rounds filled.
  await sleep(2000);
  const rest = treePss(programPid(desktop));
  await page.typeCommand(0, FLOOD);
  await page.waitForTerminal(0, /^A{60,}$/m, "the flood");
  let peak = rest;
  for (const end = Date.now() + FLOOD_SECONDS * 1000; Date.now() < end;) {
    const now = treePss(programPid(desktop));
    if (now.kib > peak.kib) peak = now;
    await sleep(250);
  }
  const ms = await interrupt(page, 0);
  await page.typeCommand(0, "echo after-$((40+2))");
  await page.waitForTerminal(0, /^after-42$/m, "the command typed after the flood");
  const mb = (kib) => (kib / 1024).toFixed(1);
  console.log(
    `${FLOOD} for ${FLOOD_SECONDS} s: peak PSS ${mb(peak.kib)} MB, idle before it ${mb(rest.kib)} MB [${rest.names.join(", ")}], peak over idle ${mb(peak.kib - rest.kib)} MB (goal: at most ${MEMORY_BOUND_MB} MB); over the fresh connection (${mb(idle.kib)} MB) ${mb(peak.kib - idle.kib)} MB`,
  );
  console.log(
    `Ctrl+C to the prompt drawn again: ${ms} ms (goal: at most ${CTRL_C_LIMIT_MS} ms); a command typed after it ran`,
  );
  console.log(loadAverageLine());
} finally {
  await stop();
}
