// Measures the program and the bare peer window in one run; see ui_window.sh.
import { readFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { treePss } from "../tests/e2e/processes.mjs";
import { Desktop, sleep } from "../tests/e2e/webdriver.mjs";

const [binary, peer, runsText] = process.argv.slice(2);
const runs = Number(runsText);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Cold start: from the WebDriver request that launches a window to the first frame that
// shows its page (the page's own performance mark, in wall-clock time). The program and the
// peer are launched the same way, so WebDriver's share is the same in both figures.
async function coldStart(desktop, command, mark) {
  const t0 = Date.now();
  const session = await desktop.launch(path.resolve(command));
  try {
    for (;;) {
      const at = await session
        .execute(
          `const m = performance.getEntriesByName(${JSON.stringify(mark)})[0]; return m ? performance.timeOrigin + m.startTime : null;`,
        )
        .catch(() => null);
      if (at) return Math.round(at - t0);
      await sleep(20);
    }
  } finally {
    await session.end();
  }
}

async function idleMemory(desktop, command, args, ready) {
  const child = desktop.spawn(command, args, desktop.env, true);
  await ready(child);
  await sleep(5000);  // settle to idle
  const pss = treePss(child.pid);
  child.kill("SIGKILL");
  await sleep(300);
  return pss;
}

const desktop = await new Desktop().start();
try {
  const program = [];
  const bare = [];
  for (let i = 0; i < runs; i++) {
    program.push(await coldStart(desktop, binary, "tarvix-first-render"));
    bare.push(await coldStart(desktop, peer, "first-render"));
  }
  console.log(`cold start to first render, median of ${runs}: tarvix ${median(program)} ms, bare WebKitGTK window ${median(bare)} ms (goal: tarvix under 1000 ms)`);
  console.log(`  tarvix runs: ${program.join(" ")}; bare runs: ${bare.join(" ")}`);
  console.log(`  load average at the end: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")} on ${os.cpus().length} cores`);

  const waitForPeer = (child) =>
    new Promise((resolve) => child.stdout.on("data", (d) => String(d).includes("ready") && resolve()));
  const ours = await idleMemory(desktop, path.resolve(binary), [], () => sleep(3000));
  const theirs = await idleMemory(desktop, peer, [], waitForPeer);
  const mb = (kib) => (kib / 1024).toFixed(1);
  console.log(`idle memory (PSS): tarvix ${mb(ours.kib)} MB [${ours.names.join(", ")}], bare WebKitGTK window ${mb(theirs.kib)} MB [${theirs.names.join(", ")}], difference ${mb(ours.kib - theirs.kib)} MB (goal: at most 80 MB)`);
} finally {
  await desktop.stop();
}
