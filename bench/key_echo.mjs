// Key press to drawn echo, measured the same way from outside for the program's terminal,
// xterm running `ssh -tt` to the same server, and the bare WebKitGTK window's editable box;
// see key_echo.sh.
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { connectToLoopback } from "../tests/e2e/library.mjs";
import { enterOwnNetwork } from "../tests/e2e/own_network.mjs";
import { Page } from "../tests/e2e/page.mjs";
import { sleep } from "../tests/e2e/webdriver.mjs";
import { benchWindow, sshCommand } from "./ssh_peer.mjs";
import { loadAverageLine } from "./machine.mjs";

enterOwnNetwork();

const [binary, peer, probe, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText);
const KEYS = 40;
const windowsOnly = process.env.WINDOWS_ONLY === "1";

// Runs the probe: clicks at x,y and types; the latency of each key in ms (lost keys as Infinity).
function probeKeys(desktop, x, y, band) {
  return new Promise((resolve, reject) => {
    const args = [
      String(KEYS),
      String(Math.round(x)),
      String(Math.round(y)),
      ...(band ?? []).map((v) => String(Math.round(v))),
    ];
    const child = spawn(probe, args, { env: desktop.env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("error", reject);
    child.on("exit", (code) => {
      if (code !== 0) return reject(new Error(`key_echo: ${err.trim() || `exit ${code}`}`));
      resolve(
        out
          .split("\n")
          .filter((l) => l.startsWith("key "))
          .map((l) => (l === "key lost" ? Infinity : Number(l.slice(4)))),
      );
    });
  });
}

// The program's window: its terminal's cursor line on the screen.
async function programKeys(desktop, session) {
  const page = new Page(session);
  await page.keys("u", { ctrl: true });
  await sleep(300);
  // The cursor is on the prompt's line, the last one with text.
  const at = await session.execute(`
    const screen = document.querySelector(".tab-container:not(.tab-container--hidden) .xterm-screen");
    const r = screen.getBoundingClientRect();
    const line = [...screen.querySelectorAll(".xterm-rows > div")].filter((d) => d.textContent.trim()).pop();
    const l = line.getBoundingClientRect();
    // Left of the sharing controls, which float over the terminal's top lines.
    const right = Math.min(r.right, document.querySelector(".share-controls")?.getBoundingClientRect().left ?? r.right);
    const dx = window.screenX, dy = window.screenY;
    return { x: dx + r.left + r.width / 2, y: dy + r.top + r.height / 2, top: dy + l.top - 1, bottom: dy + l.bottom + 1,
             left: dx + r.left, right: dx + right - 1 };`);
  return probeKeys(desktop, at.x, at.y, [at.top, at.bottom, at.left, at.right]);
}

// The screen box of the window with the given title, from xwininfo.
function windowBox(desktop, title) {
  const info = execFileSync("xwininfo", ["-name", title], { env: desktop.env, encoding: "utf8" });
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  const left = field("Absolute upper-left X");
  const top = field("Absolute upper-left Y");
  return { left, top, right: left + field("Width") - 1, bottom: top + field("Height") - 1 };
}

// xterm's own window only: the program's window on the same screen redraws its labels.
async function xtermKeys(desktop, key) {
  const title = "key-echo-xterm";
  const xterm = spawn(
    "xterm",
    ["-title", title, "-xrm", "*allowTitleOps: false", "-geometry", "120x40+0+0", "-e", ...sshCommand(key).split(" ")],
    {
      env: desktop.env,
      stdio: "ignore",
    },
  );
  try {
    await sleep(3000); // logged in, prompt drawn
    const box = windowBox(desktop, title);
    return await probeKeys(desktop, (box.left + box.right) / 2, (box.top + box.bottom) / 2, [
      box.top,
      box.bottom,
      box.left,
      box.right,
    ]);
  } finally {
    xterm.kill("SIGKILL");
    await sleep(300);
  }
}

// A peer window: the bare one with the given options.
async function peerKeys(desktop, options) {
  const child = spawn(peer, options, {
    env: desktop.env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  try {
    await new Promise((resolve, reject) => {
      child.stdout.on("data", (d) => String(d).includes("ready") && resolve());
      child.on("error", reject);
      child.on("exit", (code) => reject(new Error(`${path.basename(peer)} ended (${code}) before it was ready`)));
    });
    await sleep(1000);
    return await probeKeys(desktop, 300, 100);
  } finally {
    child.kill("SIGKILL");
    await sleep(300);
  }
}

const bareKeys = (desktop, equal) => peerKeys(desktop, ["--editable", ...(equal ? ["--equal"] : [])]);
// The page's terminal library alone in the bare window with the program's settings.
const terminalPage = pathToFileURL(path.resolve("bench/peers/terminal_echo.html")).href;
const terminalKeys = (desktop, query) => peerKeys(desktop, ["--equal", "--page", terminalPage + query]);

// The program's terminal size, for the library alone: a row of it is as wide as the program's.
async function terminalSize(session) {
  return session.execute(`
    const screen = document.querySelector(".tab-container:not(.tab-container--hidden) .xterm-screen");
    return { width: screen.getBoundingClientRect().width, rows: screen.querySelectorAll(".xterm-rows > div").length };`);
}

const quantile = (xs, q) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const summary = (xs) => {
  const lost = xs.filter((x) => !Number.isFinite(x)).length;
  const seen = xs.filter(Number.isFinite);
  return `median ${quantile(seen, 0.5).toFixed(1)} ms, p95 ${quantile(seen, 0.95).toFixed(1)} ms, max ${Math.max(...seen).toFixed(1)} ms${lost ? `, ${lost} lost` : ""}`;
};

const { desktop, key, session, stop } = await benchWindow(binary);
try {
  const page = new Page(session);
  await connectToLoopback(page);
  await sleep(3000);
  const { width, rows } = await terminalSize(session);
  const sized = `?width=${width}&rows=${rows}`;

  const results = {
    tarvix: [],
    xterm: [],
    bareEqual: [],
    bareDefault: [],
    terminalAlone: [],
    terminalRoundTrip: [],
  };
  for (let round = 0; round < rounds; round++) {
    results.tarvix.push(...(await programKeys(desktop, session)));
    if (!windowsOnly) results.xterm.push(...(await xtermKeys(desktop, key)));
    results.bareEqual.push(...(await bareKeys(desktop, true)));
    results.bareDefault.push(...(await bareKeys(desktop, false)));
    results.terminalAlone.push(...(await terminalKeys(desktop, sized)));
    results.terminalRoundTrip.push(...(await terminalKeys(desktop, `${sized}&round-trip`)));
  }
  const n = KEYS * rounds;
  const median = (xs) => quantile(xs.filter(Number.isFinite), 0.5);
  console.log(
    `key press (XTest) to the first pixels changed at the cursor (XGetImage), ${n} keys each in ${rounds} rounds; terminals ${rows} rows of ${Math.round(width)} px:`,
  );
  console.log(
    `  tarvix terminal over SSH on loopback: ${summary(results.tarvix)} (goal: median at most 16 ms, p95 at most 33 ms)`,
  );
  if (!windowsOnly) {
    console.log(
      `  xterm running ssh -tt to the same server: ${summary(results.xterm)}; tarvix / xterm (medians) ${(median(results.tarvix) / median(results.xterm)).toFixed(2)} (goal: at most 1.5)`,
    );
  }
  console.log(
    `  bare WebKitGTK window, editable box, the program's engine settings: ${summary(results.bareEqual)}; tarvix / bare (medians) ${(median(results.tarvix) / median(results.bareEqual)).toFixed(2)}`,
  );
  console.log(`  bare WebKitGTK window, editable box, default engine settings: ${summary(results.bareDefault)}`);
  const overBare = (xs) => (median(xs) / median(results.bareEqual)).toFixed(2);
  console.log(
    `  the page's terminal library alone in the bare window, echoing locally: ${summary(results.terminalAlone)}; / bare ${overBare(results.terminalAlone)}`,
  );
  console.log(
    `  the same, each echo through a script message answered by the native side: ${summary(results.terminalRoundTrip)}; / bare ${overBare(results.terminalRoundTrip)}; tarvix / this (medians) ${(median(results.tarvix) / median(results.terminalRoundTrip)).toFixed(2)} (goal: at most 1.2)`,
  );
  console.log(loadAverageLine());
} finally {
  await stop();
}
