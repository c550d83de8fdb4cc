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
const NAMES = Number(namesText ?? 200_000);
const GOAL_S = 10;
const GOAL_GROWTH_MB = 300;
const FOLDER_NAME = `tarvix-bench-names-${process.pid}`;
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

const rssMb = (pid) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+)/m)[1]) / 1024;

// Runs in the page: resolves once the list's last row is drawn, answering the milliseconds since `since`.
const SCROLL_TO_END = `
  const [done] = arguments;
  const box = document.querySelector(".sftp-table");
  const started = performance.now();
  box.scrollTop = box.scrollHeight;
  box.dispatchEvent(new Event("scroll"));
  const last = ${JSON.stringify(`file-${String(NAMES - 1).padStart(6, "0")}.log`)};
  const check = () => {
    const names = [...box.querySelectorAll(".sftp-name")].map((e) => e.textContent);
    if (names.includes(last)) {
      box.getBoundingClientRect();
      requestAnimationFrame(() => done(performance.now() - started));
    } else requestAnimationFrame(check);
  };
  check();`;

makeFolder();
const desktop = await new Desktop().start();
const sshd = await new Sshd().start();
let session;
try {
  session = await desktop.launch(path.resolve(binary));
  await session.waitForPage();
  const page = new Page(session);
  await connectToLoopback(page);
  await page.clickCss('[title="Toggle SFTP Panel"]');
  await page.clickText("tmp", "span");
  await page.text(FOLDER_NAME, "span", 30000);
  await sleep(3000);
  const web = launchedBy(programPid(desktop), "WebKitWebProcess");
  const before = rssMb(web);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, rssMb(web))), 100);

  const started = Date.now();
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
    120000,
  );
  const listedS = (Date.now() - started) / 1000;
  const scrolledS = (await session.executeAsync(SCROLL_TO_END)) / 1000;
  const drawn = await session.execute(`return document.querySelectorAll(".sftp-row").length;`);
  await sleep(3000);
  clearInterval(sampler);
  const after = rssMb(web);
  peak = Math.max(peak, after);

  const mb = (x) => `${x.toFixed(0)} MB`;
  console.log(`file panel over ${NAMES} names in one folder, pinned to two cores, real window (WebKitGTK)`);
  console.log(`  click to listed (count shown, rows drawn): ${listedS.toFixed(2)} s`);
  console.log(`  scroll to the end (last row drawn): ${(scrolledS * 1000).toFixed(0)} ms; rows in the page: ${drawn}`);
  console.log(
    `  web process RSS: before ${mb(before)}, after ${mb(after)} (grew ${mb(after - before)}), peak ${mb(peak)} (grew ${mb(peak - before)})`,
  );
  const met = listedS + scrolledS < GOAL_S && peak - before < GOAL_GROWTH_MB;
  console.log(
    `  goal: listed and scrolled within ${GOAL_S} s, web process growing by less than ${GOAL_GROWTH_MB} MB: ${met ? "met" : "missed"}`,
  );
} finally {
  await session?.end();
  await desktop.stop();
  await sshd.stop();
  rmSync(FOLDER, { recursive: true, force: true });
}
