// The file panel over one remote folder of many names, in the real window. See file_list.sh.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import path from "node:path";
import { programPid } from "../tests/e2e/flood.mjs";
import { connectToLoopback } from "../tests/e2e/library.mjs";
import { enterOwnNetwork } from "../tests/e2e/own_network.mjs";
import { Page } from "../tests/e2e/page.mjs";
import { launchedBy } from "../tests/e2e/processes.mjs";
import { SSH_USER, Sshd } from "../tests/e2e/sshd.mjs";
import { Desktop, sleep } from "../tests/e2e/webdriver.mjs";

enterOwnNetwork();

const [binary, namesText] = process.argv.slice(2);
// "cap": a server double's folder just under both listing caps, else a real folder of that many names.
const AT_CAP = namesText === "cap";
const CAP_NAMES = 999_000;
const CAP_NAME_BYTES = 250;
const NAMES = AT_CAP ? CAP_NAMES : Number(namesText ?? 200_000);
// At the cap the goals are memory alone: the page and the backend growing by less than these.
const GOAL_S = AT_CAP ? Infinity : 10;
const GOAL_GROWTH_MB = AT_CAP ? 600 : 300;
const GOAL_BACKEND_MB = 300;
const FOLDER_NAME = AT_CAP ? "many" : `tarvix-bench-names-${process.pid}`;
const FOLDER = path.join("/tmp", FOLDER_NAME);

// The test user's folder of empty files, made quickly by one Python process.
function makeFolder() {
  mkdirSync(FOLDER);
  execFileSync("python3", [
    "-c",
    `import os, sys
d, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    os.close(os.open(os.path.join(d, "file-%06d.log" % i), os.O_CREAT | os.O_WRONLY, 0o644))`,
    FOLDER,
    String(NAMES),
  ]);
  const { uid, gid } = statSync(`/home/${SSH_USER}`);
  execFileSync("chown", ["-R", `${uid}:${gid}`, FOLDER]);
}

// A process's resident size in MB; 0 once it is gone.
function rssMb(pid) {
  try {
    const found = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+)/m);
    return found ? Number(found[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

// Runs in the page: resolves once the list's last row is drawn (the row at the last place), answering
// the milliseconds since the jump to the end.
const SCROLL_TO_END = `
  const [count, done] = arguments;
  const box = document.querySelector(".sftp-table");
  const rowHeight = box.querySelector(".sftp-row").offsetHeight;
  const lastTop = (count - 1) * rowHeight + "px";
  const started = performance.now();
  box.scrollTop = box.scrollHeight;
  box.dispatchEvent(new Event("scroll"));
  const check = () => {
    if ([...box.querySelectorAll(".sftp-row")].some((row) => row.style.top === lastTop)) {
      box.getBoundingClientRect();
      requestAnimationFrame(() => done(performance.now() - started));
    } else requestAnimationFrame(check);
  };
  check();`;

if (!AT_CAP) makeFolder();
const desktop = await new Desktop().start();
const double = path.join(path.dirname(path.resolve(binary)), "fixtures", "bin", "stalling_sftp_server");
const sshd = await new Sshd().start(AT_CAP ? { sftp: `${double} large-listing ${CAP_NAMES} ${CAP_NAME_BYTES}` } : {});
let session;
try {
  session = await desktop.launch(path.resolve(binary));
  await session.waitForPage();
  const page = new Page(session);
  await connectToLoopback(page);
  await page.clickCss('[title="Toggle SFTP Panel"]');
  if (!AT_CAP) {
    await page.clickText("tmp", "span");
    await page.text(FOLDER_NAME, "span", 30000);
  } else {
    await page.text(FOLDER_NAME, "span", 30000);
  }
  await sleep(3000);
  const backend = programPid(desktop);
  const web = launchedBy(backend, "WebKitWebProcess");
  const before = { web: rssMb(web), backend: rssMb(backend) };
  const peak = { ...before };
  const gone = new Set();
  const sample = () => {
    for (const key of ["web", "backend"]) {
      const now = rssMb(key === "web" ? web : backend);
      if (now === 0 && !gone.has(key)) {
        gone.add(key);
        console.log(
          `  the ${key} process is gone ${(Date.now() - started) / 1000} s after the click, at ${peak[key].toFixed(0)} MB`,
        );
      }
      peak[key] = Math.max(peak[key], now);
    }
  };
  const started = Date.now();
  const sampler = setInterval(sample, 100);

  await page.clickText(FOLDER_NAME, "span");
  const count = `${NAMES} Items`;
  await page.until(
    async () =>
      session.execute(
        `return document.querySelector(".sftp-count")?.textContent === arguments[0] &&
           document.querySelectorAll(".sftp-row").length > 0;`,
        [count],
      ),
    `the panel to list ${count}`,
    600000,
  );
  const listedS = (Date.now() - started) / 1000;
  console.log(`  click to listed (count shown, rows drawn): ${listedS.toFixed(2)} s`);
  const scrolledS = (await session.executeAsync(SCROLL_TO_END, [NAMES])) / 1000;
  const drawn = await session.execute(`return document.querySelectorAll(".sftp-row").length;`);
  await sleep(3000);
  clearInterval(sampler);
  sample();
  const after = { web: rssMb(web), backend: rssMb(backend) };

  const mb = (x) => `${x.toFixed(0)} MB`;
  const what = AT_CAP ? `${NAMES} names of ${CAP_NAME_BYTES} bytes from a server double` : `${NAMES} names`;
  console.log(`file panel over ${what} in one folder, real window (WebKitGTK)`);
  console.log(`  scroll to the end (last row drawn): ${(scrolledS * 1000).toFixed(0)} ms; rows in the page: ${drawn}`);
  for (const [name, key] of [
    ["web process", "web"],
    ["backend", "backend"],
  ]) {
    console.log(
      `  ${name} RSS: before ${mb(before[key])}, after ${mb(after[key])} (grew ${mb(after[key] - before[key])}), peak ${mb(peak[key])} (grew ${mb(peak[key] - before[key])})`,
    );
  }
  const met =
    listedS + scrolledS < GOAL_S &&
    peak.web - before.web < GOAL_GROWTH_MB &&
    peak.backend - before.backend < GOAL_BACKEND_MB;
  const inTime = AT_CAP ? "" : `listed and scrolled within ${GOAL_S} s, `;
  console.log(
    `  goal: ${inTime}web process growing by less than ${GOAL_GROWTH_MB} MB, backend by less than ${GOAL_BACKEND_MB} MB: ${met ? "met" : "missed"}`,
  );
} finally {
  await session?.end();
  await desktop.stop();
  await sshd.stop();
  if (!AT_CAP) rmSync(FOLDER, { recursive: true, force: true });
}
