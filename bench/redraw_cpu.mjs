// CPU of ordinary use, split by process, measured in one run; see redraw_cpu.sh.
import { spawn } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { addGroup, addHost } from "../tests/e2e/library.mjs";
import { enterOwnNetwork } from "../tests/e2e/own_network.mjs";
import { ENTER, Page } from "../tests/e2e/page.mjs";
import { commandName, descendants, launchedBy } from "../tests/e2e/processes.mjs";
import { SSH_USER } from "../tests/e2e/sshd.mjs";
import { sleep } from "../tests/e2e/webdriver.mjs";
import { loadAverageLine } from "./machine.mjs";
import { benchWindow, sshCommand } from "./ssh_peer.mjs";

enterOwnNetwork();

const [binary, peer, secondsText] = process.argv.slice(2);
const SECONDS = Number(secondsText);
const TABS = 8;
const TOP = "top -d 0.5";
const TICKS_PER_SECOND = 100; // USER_HZ

// CPU seconds used so far by `root` and every process below it, by command name.
function cpuByName(root) {
  const byName = new Map();
  for (const pid of [root, ...descendants(root)]) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const seconds = (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
      const name = commandName(pid);
      byName.set(name, (byName.get(name) ?? 0) + seconds);
    } catch {
      // Gone meanwhile.
    }
  }
  return byName;
}

// CPU seconds that `root`'s tree spends over the next SECONDS, by command name.
async function cpuOver(root) {
  const before = cpuByName(root);
  await sleep(SECONDS * 1000);
  const after = cpuByName(root);
  const used = new Map();
  for (const [name, s] of after) used.set(name, s - (before.get(name) ?? 0));
  return used;
}

const total = (used) => [...used.values()].reduce((a, b) => a + b, 0);
const split = (used) =>
  [...used]
    .filter(([, s]) => s >= 0.005)
    .map(([name, s]) => `${name} ${s.toFixed(2)} s`)
    .join(", ");
const line = (what, used) => `  ${what}: ${total(used).toFixed(2)} s of CPU in ${SECONDS} s (${split(used)})`;

const shownText = (session) =>
  session.execute(
    `return document.querySelector(".tab-container:not(.tab-container--hidden) .xterm-rows")?.textContent ?? "";`,
  );

// The server's output of `top` on a terminal of the given size, with the time of each piece.
function record(key, cols, rows) {
  return new Promise((resolve, reject) => {
    const args = sshCommand(key).split(" ").slice(1);
    const ssh = spawn("ssh", [...args, `stty cols ${cols} rows ${rows}; TERM=xterm-256color exec ${TOP}`], {
      stdio: ["pipe", "pipe", "ignore"],
    });
    const chunks = [];
    const start = Date.now();
    ssh.stdout.on("data", (d) => chunks.push([Date.now() - start, d.toString("base64")]));
    ssh.on("error", reject);
    setTimeout(() => {
      ssh.kill("SIGKILL");
      resolve({ cols, rows, chunks });
    }, SECONDS * 1000);
  });
}

const { desktop, dir, key, sshd, session, stop } = await benchWindow(binary);
try {
  const page = new Page(session);
  await page.text("Quick Connection", "label");
  const pid = launchedBy(desktop.driver.pid, binary);
  await sleep(5000);
  const idleAlone = await cpuOver(pid);

  await addGroup(page, "Bench");
  await addHost(page, { group: "Bench", name: "Bench Host", port: sshd.port });
  await page.clickText("Bench", "span");
  await page.clickText("Bench Host", "span");
  await page.clickText("Trust & Connect", "button");
  await page.until(async () => /\$\s*$/.test(await shownText(session)), "the prompt", 20000);
  await page.click((await page.all(".tab-container:not(.tab-container--hidden) .xterm-screen"))[0]);
  // The terminal's size as the server sees it, so every peer draws the same screen.
  const sizeFile = `/home/${SSH_USER}/.bench-size`;
  await page.keys(`stty size > ${sizeFile}${ENTER}`);
  await sleep(1000);
  const [rows, cols] = readFileSync(sizeFile, "utf8").trim().split(" ").map(Number);

  await page.keys(`${TOP}${ENTER}`);
  await sleep(3000);
  const ours = await cpuOver(pid);
  await page.keys("q");

  const recording = await record(key, cols, rows);
  const recorded = recording.chunks.reduce((n, [, b64]) => n + Buffer.from(b64, "base64").length, 0);
  if (recorded < 1000) throw new Error(`the recording of ${TOP} holds only ${recorded} bytes`);
  const recordingFile = path.join(dir, "recording.js");
  writeFileSync(recordingFile, `window.RECORDING = ${JSON.stringify(recording)};`);
  const replayPage = pathToFileURL(path.resolve("bench/peers/terminal_replay.html")).href;
  const library = spawn(
    peer,
    ["--equal", "--page", `${replayPage}?${encodeURIComponent(pathToFileURL(recordingFile).href)}`],
    {
      env: desktop.env,
      stdio: ["ignore", "pipe", "ignore"],
    },
  );
  let alone;
  try {
    await new Promise((resolve, reject) => {
      library.stdout.on("data", (d) => String(d).includes("ready") && resolve());
      library.on("error", reject);
      library.on("exit", (code) => reject(new Error(`the bare window ended (${code}) before it was ready`)));
    });
    alone = await cpuOver(library.pid);
  } finally {
    library.kill("SIGKILL");
  }

  const xterm = spawn(
    "xterm",
    ["-geometry", `${cols}x${rows}+0+0`, "-e", ...sshCommand(key).split(" "), `TERM=xterm exec ${TOP}`],
    { env: desktop.env, stdio: "ignore" },
  );
  let theirs;
  try {
    await sleep(3000);
    if (xterm.exitCode !== null) throw new Error(`xterm ended (${xterm.exitCode})`);
    theirs = await cpuOver(xterm.pid);
  } finally {
    xterm.kill("SIGKILL");
  }

  for (let tab = 1; tab < TABS; tab++) {
    const tabsShown = async () => (await page.all(".session-tab")).length;
    for (let attempt = 0; (await tabsShown()) < tab + 1; attempt++) {
      if (attempt === 3) throw new Error(`tab ${tab + 1} did not open`);
      await page.doubleClick(await page.text("Bench Host", "span"));
      await page.until(async () => (await tabsShown()) === tab + 1, "a new tab", 5000).catch(() => undefined);
    }
    await page.until(async () => /\$\s*$/.test(await shownText(session)), "the prompt", 20000);
  }
  await sleep(10000);
  const idleTabs = await cpuOver(pid);

  console.log(
    `CPU by process (user + system), ${SECONDS} s each, terminal ${cols}x${rows}; ${(recorded / 1024).toFixed(0)} KiB of output recorded:`,
  );
  console.log(`\`${TOP}\` full screen:`);
  console.log(line("tarvix terminal over SSH", ours));
  console.log(line("the page's terminal library alone in the bare window, fed the same bytes at the same pace", alone));
  console.log(line("xterm running ssh -tt", theirs));
  console.log(
    `  tarvix / library alone ${(total(ours) / total(alone)).toFixed(2)} (goal: at most 1.5); tarvix / xterm ${(total(ours) / total(theirs)).toFixed(1)}`,
  );
  console.log("idle:");
  console.log(line("tarvix, welcome screen, no session", idleAlone));
  console.log(
    line(`tarvix, ${TABS} terminal tabs at their prompts (each polls its server's stats every 10 s)`, idleTabs),
  );
  console.log(loadAverageLine());
} finally {
  await stop();
}
