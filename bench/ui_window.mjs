// Measures the program and the bare peer window in one run; see ui_window.sh.
import { readFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { ENTER, Page } from "../tests/e2e/page.mjs";
import { addGroup, addHost } from "../tests/e2e/library.mjs";
import { launchedBy, treePss } from "../tests/e2e/processes.mjs";
import { Sshd } from "../tests/e2e/sshd.mjs";
import { Desktop, freePort, sleep } from "../tests/e2e/webdriver.mjs";

const [binary, peer, runsText] = process.argv.slice(2);
const runs = Number(runsText);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (kib) => (kib / 1024).toFixed(1);
const TABS = 4;
const LINES = 10000;
const KEYS = 40;

// Cold start: from the WebDriver request that launches a window to the first frame that
// shows its page (the page's own performance mark, in wall-clock time). The program's mark
// is its first frame with the whole window drawn (sidebar and welcome screen). The program
// and the peer are launched the same way, so WebDriver's share is the same in both figures.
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
  await sleep(5000); // settle to idle
  const pss = treePss(child.pid);
  child.kill("SIGKILL");
  await sleep(300);
  return pss;
}

// Per key press: the time from the key event in the page to the first frame after the
// element `watched` (a script expression) changed its text. The page script is the same
// for the program's terminal and the peer's text area.
async function keyLatencies(session, page, watched) {
  await session.execute(`
    window.__keyTimes = [];
    window.__drawTimes = [];
    window.addEventListener("keydown", () => window.__keyTimes.push(performance.now()), true);
    const target = ${watched};
    let last = target.textContent;
    new MutationObserver(() => {
      if (target.textContent === last) return;
      last = target.textContent;
      requestAnimationFrame(() => window.__drawTimes.push(performance.now()));
    }).observe(target, { subtree: true, childList: true, characterData: true });`);
  for (let i = 0; i < KEYS; i++) {
    const before = await session.execute("return window.__drawTimes.length;");
    await page.keys("abcdefghij"[i % 10]);
    await page.until(async () => (await session.execute("return window.__drawTimes.length;")) > before, "the echo");
    await sleep(50);
  }
  const [keys, draws] = await session.execute("return [window.__keyTimes, window.__drawTimes];");
  return keys.map((k) => draws.find((d) => d >= k) - k).filter((x) => Number.isFinite(x));
}

const shownRows = `document.querySelector(".tab-container:not(.tab-container--hidden) .xterm-rows")`;
const shownText = (session) => session.execute(`return ${shownRows}?.textContent ?? "";`);

// The program with the whole window: idle after start, then four terminal tabs that each
// printed 10,000 lines, then the key-to-echo latency in the last tab.
async function programWithTabs(desktop, sshd) {
  const session = await desktop.launch(path.resolve(binary));
  try {
    await session.waitForPage();
    const page = new Page(session);
    await page.text("Quick Connection", "label");
    await sleep(5000);
    const pid = launchedBy(desktop.driver.pid, binary);
    const idle = treePss(pid);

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
    const withTabs = treePss(pid);
    await page.keys(`clear${ENTER}`);
    await sleep(500);
    const latency = await keyLatencies(session, page, shownRows);
    return { idle, withTabs, latency };
  } finally {
    await session.end();
  }
}

// The peer through WebDriver: idle, then the key-to-glyph latency of an editable box.
async function peerWindow(desktop) {
  const session = await desktop.launch(path.resolve(peer));
  try {
    await sleep(5000);
    const idle = treePss(launchedBy(desktop.driver.pid, peer));
    await session.execute(
      `const t = document.createElement("div"); t.id = "bench"; t.contentEditable = "true";
       t.style.cssText = "width:600px;height:200px;font:13px monospace"; document.body.append(t);`,
    );
    const page = new Page(session);
    await page.click(await page.css("#bench"));
    const latency = await keyLatencies(session, page, `document.getElementById("bench")`);
    return { idle, latency };
  } finally {
    await session.end();
  }
}

const desktop = await new Desktop().start();
try {
  const program = [];
  const bare = [];
  for (let i = 0; i < runs; i++) {
    program.push(await coldStart(desktop, binary, "tarvix-first-render"));
    bare.push(await coldStart(desktop, peer, "first-render"));
  }
  console.log(
    `cold start to the first drawn window (welcome screen), median of ${runs}: tarvix ${median(program)} ms, bare WebKitGTK window ${median(bare)} ms, ratio ${(median(program) / median(bare)).toFixed(2)} (goal: at most 1.3)`,
  );
  console.log(`  tarvix runs: ${program.join(" ")}; bare runs: ${bare.join(" ")}`);

  const waitForPeer = (child) =>
    new Promise((resolve) => child.stdout.on("data", (d) => String(d).includes("ready") && resolve()));
  const ours = await idleMemory(desktop, path.resolve(binary), [], () => sleep(3000));
  const theirs = await idleMemory(desktop, peer, [], waitForPeer);
  console.log(
    `idle memory (PSS): tarvix ${mb(ours.kib)} MB [${ours.names.join(", ")}], bare WebKitGTK window ${mb(theirs.kib)} MB [${theirs.names.join(", ")}], difference ${mb(ours.kib - theirs.kib)} MB (goal: at most 80 MB)`,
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
    const ms = (xs) => `median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms`;
    console.log(
      `key press to drawn echo, ${KEYS} keys: tarvix terminal over SSH on loopback ${ms(tabs.latency)}; bare window editable box ${ms(other.latency)}`,
    );
  } finally {
    await sshd.stop();
  }
  console.log(
    `  load average at the end: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")} on ${os.cpus().length} cores`,
  );
} finally {
  await desktop.stop();
}
