// The installed program as a person starts it: through WebDriver from its installed path, up
// to the welcome screen, keeping a host's password in the Secret Service, its window grouped
// under the desktop entry; then from the menu entry, which finds it on PATH and opens the same
// data folder. Ends with "N passed, N failed".
// Usage: node tests/e2e/installed_program.mjs <program> <desktop entry> <data home>
//   The data home is the user's XDG_DATA_HOME; it is left in place for the caller to check.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import path from "node:path";
import { equal, ok } from "./assert.mjs";
import { storedSecret } from "./keyring.mjs";
import { addGroup, addHost } from "./library.mjs";
import { Page } from "./page.mjs";
import { descendants, running } from "./processes.mjs";
import { SSH_PASSWORD } from "./sshd.mjs";
import { enterOwnNetwork } from "./own_network.mjs";
import { Desktop, sleep } from "./webdriver.mjs";

enterOwnNetwork();

const [program, entryFile, dataHome] = process.argv.slice(2);
const dataFolder = path.join(dataHome, "com.tarvix.ssh");
const database = path.join(dataFolder, "tarvix_local.db");
const WAIT_MS = 60000;

/** The desktop entry's keys of its [Desktop Entry] group. */
function entryKeys(file) {
  const keys = {};
  for (const line of readFileSync(file, "utf8").split("\n")) {
    const at = line.indexOf("=");
    if (at > 0) keys[line.slice(0, at)] = line.slice(at + 1);
  }
  return keys;
}

async function until(condition, what) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

/** The ids of the shown windows titled with the product name (not the hidden leader GTK makes). */
function windows(desktop) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Tarvix$"], {
      env: desktop.env,
      encoding: "utf8",
    })
      .split("\n")
      .filter(Boolean);
  } catch {
    return [];
  }
}

/** The instance and class of a window's WM_CLASS. */
function wmClass(desktop, id) {
  const text = execFileSync("xprop", ["-id", id, "WM_CLASS"], { env: desktop.env, encoding: "utf8" });
  return [...text.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
}

/** Whether the process has the file open. */
function hasOpen(pid, file) {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`) === file;
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

const entry = entryKeys(entryFile);
const run = { desktop: null, session: null, page: null, launched: null };

const cases = {
  async "the installed program opens the welcome screen and the guest's database in the user's data folder"() {
    run.session = await run.desktop.launch(program);
    await run.session.waitForPage();
    run.page = new Page(run.session);
    await run.page.text("Quick Connection", "label");
    await run.page.text("No Connections");
    await until(() => existsSync(database), "the guest's database");
  },

  async "a host's password is kept in the Secret Service under the host's id"() {
    await addGroup(run.page, "Lab");
    await addHost(run.page, { group: "Lab", name: "lab-box" });
    const data = await run.session.invoke("get_local_data", {});
    const [host] = data.value.hosts.filter((h) => h.name === "lab-box");
    equal(storedSecret(run.desktop, "tarvix", host.id), SSH_PASSWORD);
  },

  async "the window's WM_CLASS is the desktop entry's StartupWMClass"() {
    const [id] = await until(() => windows(run.desktop).length > 0 && windows(run.desktop), "the window");
    const [instance] = wmClass(run.desktop, id);
    equal(instance, entry.StartupWMClass);
  },

  async "the menu entry starts the program from PATH and it opens the same data folder"() {
    await run.session.end();
    run.session = null;
    await until(() => windows(run.desktop).length === 0, "the first window to close");
    const child = spawn("gio", ["launch", entryFile], { env: run.desktop.env, cwd: run.desktop.dir, stdio: "ignore" });
    await new Promise((resolve) => child.on("exit", resolve));
    const [id] = await until(() => windows(run.desktop).length > 0 && windows(run.desktop), "the window");
    run.launched = Number(execFileSync("xdotool", ["getwindowpid", id], { env: run.desktop.env, encoding: "utf8" }));
    equal(readlinkSync(`/proc/${run.launched}/exe`), program);
    equal(wmClass(run.desktop, id)[0], entry.StartupWMClass);
    await until(() => hasOpen(run.launched, database), "the program to open the guest's database");
  },
};

/** Ends the program that the menu entry started, with the web processes it started. */
async function stopLaunched() {
  if (!run.launched) return;
  const tree = [run.launched, ...descendants(run.launched)];
  for (const pid of tree) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      /* already gone */
    }
  }
  for (let i = 0; i < 50 && tree.some(running); i++) await sleep(100);
  for (const pid of tree.filter(running)) process.kill(pid, "SIGKILL");
}

let passed = 0;
let failed = 0;
ok(entry.StartupWMClass, "the desktop entry names no StartupWMClass");
rmSync(dataFolder, { recursive: true, force: true });
run.desktop = await new Desktop().start({ extraEnv: { XDG_DATA_HOME: dataHome } });
try {
  for (const [name, fn] of Object.entries(cases)) {
    try {
      await fn();
      passed++;
      console.log(`ok   ${name}`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${name}\n     ${e?.stack ?? e}`);
    }
  }
} finally {
  await run.session?.end();
  await stopLaunched();
  await run.desktop.stop();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
