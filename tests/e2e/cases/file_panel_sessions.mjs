// The file panel with two sessions to two servers: an upload that ends after the user has
// switched to the other session changes nothing there, and a deletion in the other session's
// panel removes that session's file only. The first server's SFTP takes uploads slowly.
import { chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { answerChooser } from "../file_chooser.mjs";
import { addHost, quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const UPLOAD_BYTES = 2 << 20;
// Passes the client's data to the SFTP server at about 320 KB/s; past the first 64 KiB it holds
// the rest (for at most 8 s, within the client's reply limit) until the release file exists.
const THROTTLE = `import os, subprocess, sys, time
release = sys.argv[1]
server = subprocess.Popen(["/usr/lib/openssh/sftp-server"], stdin=subprocess.PIPE)
passed = 0
while True:
    data = os.read(0, 16384)
    if not data:
        break
    if passed >= 65536:
        held = time.monotonic()
        while not os.path.exists(release) and time.monotonic() - held < 8:
            time.sleep(0.05)
    server.stdin.write(data)
    server.stdin.flush()
    passed += len(data)
    time.sleep(0.05)
server.stdin.close()
server.wait()
`;

const run = { a: null, b: null, page: null, scripts: null, folders: [] };

function ownedFolder(name, files) {
  const dir = path.join("/tmp", name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir);
  for (const [file, text] of Object.entries(files)) writeFileSync(path.join(dir, file), text);
  const { uid, gid } = statSync(`/home/${SSH_USER}`);
  for (const f of ["", ...Object.keys(files)]) chownSync(path.join(dir, f), uid, gid);
  run.folders.push(dir);
  return dir;
}

const shownPath = () =>
  run.page.session.execute(`return document.querySelector(".sftp-path-text")?.textContent ?? null;`);
const rowNames = () =>
  run.page.session.execute(`return [...document.querySelectorAll(".sftp-row .sftp-name")].map((e) => e.textContent);`);

const panelText = () =>
  run.page.session.execute(`return document.querySelector(".sftp-panel")?.textContent ?? "no panel";`);

async function openFolder(names) {
  for (const name of names) {
    await run.page.clickText(name, "span");
    let shown = "";
    await run.page
      .until(
        async () => (await shownPath()).endsWith(`/${name}`),
        () => `the panel to show ${name}; it shows ${shown}`,
      )
      .catch(async (e) => {
        shown = await panelText();
        throw new Error(`${e.message}; it shows ${shown}`);
      });
  }
}

async function selectTab(index) {
  const tabs = await run.page.all(".session-tab");
  await run.page.click(tabs[index]);
}

export async function teardown() {
  await run.a?.stop();
  await run.b?.stop();
  for (const dir of [...run.folders, run.scripts]) if (dir) rmSync(dir, { recursive: true, force: true });
}

export const cases = {
  async "two sessions to two servers, each with its own tab"({ session }) {
    run.scripts = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-throttle-"));
    chmodSync(run.scripts, 0o755);
    writeFileSync(path.join(run.scripts, "throttle.py"), THROTTLE, { mode: 0o644 });
    run.a = await new Sshd().start({
      sftp: `/usr/bin/python3 ${path.join(run.scripts, "throttle.py")} ${path.join(run.scripts, "release")}`,
    });
    run.b = await new Sshd().start({ port: 2222 });
    const page = (run.page = new Page(session));
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, /\$ ?$/m, "the first server's prompt");
    await addHost(page, { group: "Quick Connect", name: "Server B", port: 2222 });
    if ((await page.allByText("Server B", "span")).length === 0) await page.clickText("Quick Connect", "span");
    await page.clickText("Server B", "span");
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, /\$ ?$/m, "the second server's prompt");
    equal((await page.all(".session-tab")).length, 2);
  },

  async "an upload that ends after switching sessions leaves the other session's panel alone"({ desktop }) {
    const { page } = run;
    const folderA = ownedFolder("tarvix-e2e-a", { "notes.txt": "on A\n" });
    const local = path.join(desktop.dir, "big.bin");
    writeFileSync(local, Buffer.alloc(UPLOAD_BYTES, 7));
    await selectTab(0);
    await page.clickCss('[title="Toggle SFTP Panel"]');
    await openFolder(["tmp", "tarvix-e2e-a"]);
    await page.clickText("Upload", "button");
    await answerChooser(desktop, "Open File", ["ctrl+l", { text: local }, "Return"]);
    const uploaded = path.join(folderA, "big.bin");
    await page.until(async () => existsSync(uploaded), "the upload to start");
    await selectTab(1);
    await page.until(async () => (await shownPath()) === "/", "the second session's panel at /");
    ok(statSync(uploaded).size < UPLOAD_BYTES, "the upload was over before the switch");
    writeFileSync(path.join(run.scripts, "release"), "");
    await page.until(
      async () => statSync(uploaded).size === UPLOAD_BYTES,
      () => `the upload; ${statSync(uploaded).size} bytes are there`,
      60000,
    );
    // The first session's reload after its upload comes right after the last write.
    await sleep(1500);
    equal(await shownPath(), "/");
    const names = await rowNames();
    ok(names.includes("tmp") && !names.includes("big.bin") && !names.includes("notes.txt"), names.join(", "));
  },

  async "a deletion in the other session's panel asks in the program's own box and removes that session's file only"() {
    const { page } = run;
    const folderA = path.join("/tmp", "tarvix-e2e-a");
    const folderB = ownedFolder("tarvix-e2e-b", { "notes.txt": "on B\n", "keep.txt": "stays\n" });
    await openFolder(["tmp", "tarvix-e2e-b"]);
    await page.rightClick(await page.text("notes.txt", "span"));
    await page.clickText("Delete", "button");
    const box = await page.css(".confirm-box");
    const asked = await page.textOf(box);
    ok(asked.includes("Tarvix") && asked.includes("Are you sure you want to delete notes.txt?"), asked);
    equal((await page.all(".sftp-menu")).length, 0, "the context menu is still drawn");
    await page.click(await page.css(".confirm-box .confirm-yes"));
    await page.until(async () => !existsSync(path.join(folderB, "notes.txt")), "the second server's notes.txt to go");
    ok(existsSync(path.join(folderA, "notes.txt")), "the first server's notes.txt was deleted");
    await page.until(async () => {
      const names = await rowNames();
      return names.includes("keep.txt") && !names.includes("notes.txt");
    }, "the listing without notes.txt");
  },

  async "a folder offers no Download"() {
    const { page } = run;
    await page.clickCss('button[title="Up"]');
    await page.until(async () => (await shownPath()) === "/tmp", "the panel at /tmp");
    await page.rightClick(await page.text("tarvix-e2e-b", "span"));
    const menu = await page.textOf(await page.css(".sftp-menu"));
    ok(menu.includes("Delete") && !menu.includes("Download"), menu);
    await page.clickCss(".sftp-menu-layer");
  },
};
