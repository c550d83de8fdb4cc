// Measures the program and the bare peer window in one run; see ui_window.sh.
import path from "node:path";
import { ENTER, Page } from "../tests/e2e/page.mjs";
import { addGroup, addHost } from "../tests/e2e/library.mjs";
import { commandName, descendants, launchedBy } from "../tests/e2e/processes.mjs";
import { Sshd } from "../tests/e2e/sshd.mjs";
import { Desktop, freePort, sleep } from "../tests/e2e/webdriver.mjs";
import { treeMemory } from "./tree_memory.mjs";
import { loadAverageLine } from "./machine.mjs";

const [binary, peer, runsText] = process.argv.slice(2);
const runs = Number(runsText);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (kib) => (kib / 1024).toFixed(1);
const TABS = 4;
const LINES = 10000;
const SAMPLES = 10;

// Cold start: from the WebDriver request that launches a window to the first frame that
// shows its page (the page's own performance mark, in wall-clock time). The program's mark
// is its first frame with the whole window drawn (sidebar and welcome screen). The program
// and the peer are launched the same way, so WebDriver's share is the same in both figures.
// One script waits in the page for the mark: asking again and again would take turns on both
// processes' main threads while the page starts, longer for a page that takes longer.
async function coldStart(desktop, command, args, mark) {
  const t0 = Date.now();
  const session = await desktop.launch(path.resolve(command), args);
  try {
    for (;;) {
      const at = await session
        .executeAsync(
          `const [name, done] = arguments;
           new PerformanceObserver((list, observer) => {
             const m = list.getEntriesByName(name)[0];
             if (m) { observer.disconnect(); done(performance.timeOrigin + m.startTime); }
           }).observe({ type: "mark", buffered: true });`,
          [mark],
        )
        .catch(() => null);
      if (at) return Math.round(at - t0);
      await sleep(20);
    }
  } finally {
    await session.end();
  }
}

// Idle memory sampled every second from 3 s to 12 s after start: its spread shows whether
// the window settles at one level. The window's processes are gone before the next starts.
async function idleMemory(desktop, command, args, ready) {
  const child = desktop.spawn(command, args, desktop.env, true);
  await ready(child);
  await sleep(3000);
  const samples = [];
  for (let i = 0; i < SAMPLES; i++) {
    samples.push(treeMemory(child.pid));
    await sleep(1000);
  }
  await killTree(child.pid);
  return samples;
}

// Kills `pid` and waits until the engine's processes below it have gone with it.
async function killTree(pid) {
  const tree = [pid, ...descendants(pid)];
  process.kill(pid, "SIGKILL");
  for (let i = 0; i < 100 && tree.some((p) => commandName(p) !== ""); i++) await sleep(50);
}

const spread = (samples, key = "kib") => {
  const kib = samples.map((s) => s[key]);
  return `median ${mb(median(kib))} MB, min ${mb(Math.min(...kib))}, max ${mb(Math.max(...kib))}`;
};

const shownRows = `document.querySelector(".tab-container:not(.tab-container--hidden) .xterm-rows")`;
const shownText = (session) => session.execute(`return ${shownRows}?.textContent ?? "";`);

// The program with the whole window: idle after start, then four terminal tabs that each
// printed 10,000 lines.
async function programWithTabs(desktop, sshd) {
  const session = await desktop.launch(path.resolve(binary));
  try {
    await session.waitForPage();
    const page = new Page(session);
    await page.text("Quick Connection", "label");
    await sleep(5000);
    const pid = launchedBy(desktop.driver.pid, binary);
    const idle = treeMemory(pid);

    await addGroup(page, "Bench");
    await addHost(page, { group: "Bench", name: "Bench Host", port: sshd.port });
    await page.clickText("Bench", "span");

    for (let tab = 0; tab < TABS; tab++) {
      // A click connects a host that has no connected session; a double click opens another.
      const tabsShown = async () => (await page.all(".session-tab")).length;
      if (tab === 0) {
        await page.clickText("Bench Host", "span");
        await page.clickText("Trust & Connect", "button");
      }
      for (let attempt = 0; (await tabsShown()) < tab + 1; attempt++) {
        if (attempt === 3) throw new Error(`tab ${tab + 1} did not open`);
        await page.doubleClick(await page.text("Bench Host", "span"));
        await page.until(async () => (await tabsShown()) === tab + 1, "a new tab", 5000).catch(() => undefined);
      }
      await page.until(async () => /\$\s*$/.test(await shownText(session)), "the prompt", 20000);
      await page.click((await page.all(".tab-container:not(.tab-container--hidden) .xterm-screen"))[0]);
      await page.keys(`seq ${LINES}${ENTER}`);
      await page.until(async () => (await shownText(session)).includes(String(LINES)), "the last line", 60000);
    }
    await sleep(5000);
    const withTabs = treeMemory(pid);
    return { idle, withTabs };
  } finally {
    await session.end();
  }
}

// The peer through WebDriver, idle, with the program's engine settings.
async function peerWindow(desktop) {
  const session = await desktop.launch(path.resolve(peer), ["--automation", "--equal"]);
  try {
    await sleep(5000);
    return { idle: treeMemory(launchedBy(desktop.driver.pid, peer)) };
  } finally {
    await session.end();
  }
}

const desktop = await new Desktop().start();
try {
  const program = [];
  const bare = [];
  const bareDefault = [];
  for (let i = 0; i < runs; i++) {
    program.push(await coldStart(desktop, binary, ["--automation"], "tarvix-first-render"));
    bare.push(await coldStart(desktop, peer, ["--automation", "--equal"], "first-render"));
    bareDefault.push(await coldStart(desktop, peer, ["--automation"], "first-render"));
  }
  console.log(
    `cold start to the first drawn window (welcome screen), median of ${runs}: tarvix ${median(program)} ms, bare WebKitGTK window with the program's engine settings ${median(bare)} ms, ratio ${(median(program) / median(bare)).toFixed(2)} (goal: at most 1.3); bare window with default settings ${median(bareDefault)} ms`,
  );
  console.log(
    `  tarvix runs: ${program.join(" ")}; bare runs: ${bare.join(" ")}; default bare runs: ${bareDefault.join(" ")}`,
  );

  const waitForPeer = (child) =>
    new Promise((resolve) => child.stdout.on("data", (d) => String(d).includes("ready") && resolve()));
  const ours = await idleMemory(desktop, path.resolve(binary), [], () => sleep(3000));
  const theirs = await idleMemory(desktop, peer, ["--equal"], waitForPeer);
  const theirsDefault = await idleMemory(desktop, peer, [], waitForPeer);
  const mid = (samples) => median(samples.map((x) => x.kib));
  console.log(
    `idle memory, every page counted once, ${SAMPLES} samples each: tarvix ${spread(ours)} [${ours[0].names.join(", ")}]; bare WebKitGTK window with the program's engine settings ${spread(theirs)}; difference of the medians ${mb(mid(ours) - mid(theirs))} MB (goal: at most 80 MB); bare window with default settings ${spread(theirsDefault)}`,
  );
  console.log(
    `  PSS (lower while other programs share the engine's libraries): tarvix ${spread(ours, "pss")}; bare window, program's settings ${spread(theirs, "pss")}; default settings ${spread(theirsDefault, "pss")}`,
  );

  const sshd = await new Sshd().start({ port: await freePort() });
  try {
    const tabs = await programWithTabs(desktop, sshd);
    const other = await peerWindow(desktop);
    console.log(
      `under WebDriver, idle: tarvix ${mb(tabs.idle.kib)} MB, bare window ${mb(other.idle.kib)} MB, difference ${mb(tabs.idle.kib - other.idle.kib)} MB`,
    );
    console.log(
      `${TABS} terminal tabs, each after ${LINES} lines: tarvix ${mb(tabs.withTabs.kib)} MB [${tabs.withTabs.names.join(", ")}], ${mb(tabs.withTabs.kib - other.idle.kib)} MB above the bare window (goal: at most 150 MB)`,
    );
  } finally {
    await sshd.stop();
  }
  console.log(loadAverageLine());
} finally {
  await desktop.stop();
}
