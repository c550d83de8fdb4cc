// The file panel with names a server chose and with the work a person does in it: a listed name
// that reads like a path never chooses where a download is saved, reordering and invisible
// characters are shown, in names and in the path header, a name that is not UTF-8 is shown with
// its bytes escaped and every action on it reaches that very file, a name of no-break spaces is
// shown escaped, a refused deletion shows in the panel's error view, the editor's save shows in
// the list, and the panel starts at "/" whenever it appears or its session changes. The server's
// SFTP passes through a
// filter that lists two files under names that hold "/" (which no real file name can), and
// maps those names back in the client's requests.
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  chownSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { answerChooser } from "../file_chooser.mjs";
import { connectToLoopback } from "../library.mjs";
import { END, Page } from "../page.mjs";
import { SSH_USER, Sshd } from "../sshd.mjs";

const HOME = `/home/${SSH_USER}`;
const FOLDER_NAME = `tarvix-e2e-names-${process.pid}`;
const FOLDER = path.join(HOME, FOLDER_NAME);
// Where a download would land if the listed name chose the folder.
const BAIT = path.join("/tmp", `tarvix-e2e-bait-${process.pid}`);
const LISTED_AS = {
  "abs.txt": `${BAIT}/abs.txt`,
  "dotdot.txt": `../../../../../../../../..${BAIT}/dotdot.txt`,
};
const BIDI_NAME = "\u202Etxt.exe";
const BIDI_SHOWN = "\\u202Etxt.exe";
// Names whose characters a person would not see, each as the panel shows it. "ab.txt" stands
// beside "a\u200Bb.txt", which must not look like it.
const INVISIBLE_NAMES = {
  "ab.txt": "ab.txt",
  "a\u200Bb.txt": "a\\u200Bb.txt",
  "bom\uFEFF\u2060\u061C.txt": "bom\\uFEFF\\u2060\\u061C.txt",
  "line\u2028para\u2029.txt": "line\\u2028para\\u2029.txt",
  "filler\u3164\u115F\u180E.txt": "filler\\u3164\\u115F\\u180E.txt",
  "tag\u{E0041}vs\uFE0F.txt": "tag\\u{E0041}vs\\uFE0F.txt",
};
// Names of bytes that are not UTF-8, and how the panel shows them.
const BYTE_FILE = Buffer.from("bad\xff", "latin1");
const BYTE_FILE_SHOWN = "bad\\xFF";
const BYTE_FOLDER = Buffer.from("dir\xfe", "latin1");
const BYTE_FOLDER_SHOWN = "dir\\xFE";
const BLANK_NAME = "\u00A0\u00A0";
const BLANK_SHOWN = "\\u00A0\\u00A0";
const INVISIBLE_FOLDER = "in\u200Dvisible\u2029";
const INVISIBLE_FOLDER_SHOWN = "in\\u200Dvisible\\u2029";
const MANY = 20000;

// Renames in both directions: in NAME replies the real file names become the listed ones; in the
// client's requests a path that ends in a listed name gets the real one back.
const FILTER = `import json, os, struct, subprocess, sys, threading
renames = json.load(open(sys.argv[1]))
back = {v.encode(): k.encode() for k, v in renames.items()}
forth = {k.encode(): v.encode() for k, v in renames.items()}
server = subprocess.Popen(["/usr/lib/openssh/sftp-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

def packets(stream):
    while True:
        head = stream.read(4)
        if len(head) < 4:
            return
        (n,) = struct.unpack(">I", head)
        yield stream.read(n)

def string_at(body, at):
    (n,) = struct.unpack(">I", body[at:at + 4])
    return body[at + 4:at + 4 + n], at + 4 + n

def packed(s):
    return struct.pack(">I", len(s)) + s

def attrs_end(body, at):
    (flags,) = struct.unpack(">I", body[at:at + 4])
    at += 4
    at += 8 if flags & 1 else 0
    at += 8 if flags & 2 else 0
    at += 4 if flags & 4 else 0
    at += 8 if flags & 8 else 0
    if flags & 0x80000000:
        (count,) = struct.unpack(">I", body[at:at + 4])
        at += 4
        for _ in range(2 * count):
            _, at = string_at(body, at)
    return at

def to_server():
    for body in packets(sys.stdin.buffer):
        if body[0] not in (1, 2) and len(body) >= 9:
            name, end = string_at(body, 5)
            for listed, real in back.items():
                if name.endswith(listed):
                    name = name[: len(name) - len(listed)] + real
            body = body[:5] + packed(name) + body[end:]
        server.stdin.write(struct.pack(">I", len(body)) + body)
        server.stdin.flush()
    server.stdin.close()

threading.Thread(target=to_server, daemon=True).start()
out = sys.stdout.buffer
for body in packets(server.stdout):
    if body[0] == 104:
        (count,) = struct.unpack(">I", body[5:9])
        at, rebuilt = 9, body[:9]
        for _ in range(count):
            name, at = string_at(body, at)
            long_name, at = string_at(body, at)
            end = attrs_end(body, at)
            rebuilt += packed(forth.get(name, name)) + packed(long_name) + body[at:end]
            at = end
        body = rebuilt
    out.write(struct.pack(">I", len(body)) + body)
    out.flush()
`;

const run = { sshd: null, page: null, scripts: null };

function remoteFile(name, content, mode = 0o644) {
  const file = path.join(FOLDER, name);
  writeFileSync(file, content);
  execFileSync("chown", [`${SSH_USER}:${SSH_USER}`, file]);
  chmodSync(file, mode);
  return file;
}

// A remote path under the cases' folder whose name is given as bytes.
const remoteBytes = (...names) =>
  Buffer.concat([Buffer.from(FOLDER), ...names.flatMap((name) => [Buffer.from("/"), Buffer.from(name)])]);

function ownedBySshUser(file) {
  const id = (flag) => Number(execFileSync("id", [flag, SSH_USER], { encoding: "utf8" }).trim());
  chownSync(file, id("-u"), id("-g"));
}

function remoteFolder(name, mode = 0o755) {
  const dir = path.join(FOLDER, name);
  mkdirSync(dir, { recursive: true });
  execFileSync("chown", [`${SSH_USER}:${SSH_USER}`, dir]);
  chmodSync(dir, mode);
  return dir;
}

const shown = (css) =>
  run.page.session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);
const rowNames = () =>
  run.page.session.execute(`return [...document.querySelectorAll(".sftp-row .sftp-name")].map((e) => e.textContent);`);
const rowSize = (name) =>
  run.page.session.execute(
    `const row = [...document.querySelectorAll(".sftp-row")].find((r) => r.querySelector(".sftp-name").textContent === arguments[0]);
     return row?.querySelector(".sftp-size").textContent ?? null;`,
    [name],
  );

async function shows(folder) {
  await run.page.until(async () => (await shown(".sftp-path-text")) === folder, `the panel to show ${folder}`);
}

async function openCasesFolder() {
  const { page } = run;
  await page.clickText("home", "span");
  await shows("/home");
  await page.clickText(SSH_USER, "span");
  await shows(HOME);
  await page.clickText(FOLDER_NAME, "span");
  await shows(FOLDER);
}

async function rowMenu(name, item) {
  await run.page.rightClick(await run.page.text(name, "span"));
  await run.page.clickText(item, "button");
}

async function confirmDelete(question) {
  const box = await run.page.css(".confirm-box");
  const asked = await run.page.textOf(box);
  ok(asked.includes(question), asked);
  await run.page.click(await run.page.css(".confirm-box .confirm-yes"));
}

export async function teardown() {
  await run.sshd?.stop();
  for (const dir of [FOLDER, BAIT, run.scripts]) if (dir) rmSync(dir, { recursive: true, force: true });
}

export const cases = {
  async "a session's panel lists the cases' folder"({ session }) {
    mkdirSync(FOLDER, { recursive: true });
    execFileSync("chown", [`${SSH_USER}:${SSH_USER}`, FOLDER]);
    mkdirSync(BAIT, { recursive: true });
    chmodSync(BAIT, 0o777);
    for (const name of Object.keys(LISTED_AS)) remoteFile(name, `the real ${name}\n`);
    remoteFile(BIDI_NAME, "not a program\n");
    for (const name of Object.keys(INVISIBLE_NAMES)) remoteFile(name, `${name}\n`);
    remoteFolder(INVISIBLE_FOLDER);
    remoteFile(`${INVISIBLE_FOLDER}/inside.txt`, "x\n");
    run.scripts = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-filter-"));
    chmodSync(run.scripts, 0o755);
    writeFileSync(path.join(run.scripts, "rename.py"), FILTER, { mode: 0o644 });
    writeFileSync(path.join(run.scripts, "renames.json"), JSON.stringify(LISTED_AS), { mode: 0o644 });
    const filter = `${path.join(run.scripts, "rename.py")} ${path.join(run.scripts, "renames.json")}`;
    run.sshd = await new Sshd().start({ sftp: `/usr/bin/python3 ${filter}` });
    const page = (run.page = new Page(session));
    await connectToLoopback(page);
    await page.clickCss('[title="Toggle SFTP Panel"]');
    await openCasesFolder();
    const names = await rowNames();
    for (const listed of Object.values(LISTED_AS)) ok(names.includes(listed), names.join(", "));
  },

  async "a listed name that reads like a path is saved by its last part in the download folder"({ desktop }) {
    const downloads = path.join(desktop.dir, "home", "Downloads");
    mkdirSync(downloads, { recursive: true });
    mkdirSync(path.join(desktop.dir, "home", ".config"), { recursive: true });
    writeFileSync(path.join(desktop.dir, "home", ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    for (const [name, listed] of Object.entries(LISTED_AS)) {
      await rowMenu(listed, "Download");
      await answerChooser(desktop, "Save File", ["Return"]);
      const saved = path.join(downloads, name);
      await run.page.until(async () => existsSync(saved), saved);
      await run.page.until(async () => readFileSync(saved, "utf8") === `the real ${name}\n`, `all of ${saved}`);
      ok(!existsSync(path.join(BAIT, name)), `${name} was saved where the server's name pointed`);
    }
    // A download gets the modes of any file the user makes there, not the data folder's.
    const usual = path.join(downloads, "made-by-the-user");
    writeFileSync(usual, "");
    const modeOf = (file) => (statSync(file).mode & 0o777).toString(8);
    for (const name of Object.keys(LISTED_AS)) equal(modeOf(path.join(downloads, name)), modeOf(usual), name);
  },

  async "a name that is not UTF-8 is shown with its bytes escaped, a name of no-break spaces escaped too"() {
    const { page } = run;
    const file = remoteBytes(BYTE_FILE);
    writeFileSync(file, "old\n");
    ownedBySshUser(file);
    const folder = remoteBytes(BYTE_FOLDER);
    mkdirSync(folder);
    ownedBySshUser(folder);
    writeFileSync(remoteBytes(BYTE_FOLDER, "inside.txt"), "x\n");
    ownedBySshUser(remoteBytes(BYTE_FOLDER, "inside.txt"));
    remoteFile(BLANK_NAME, "blank\n");
    await page.clickCss('[title="Refresh"]');
    await page.text(BYTE_FILE_SHOWN, "span");
    const names = await rowNames();
    for (const shownAs of [BYTE_FILE_SHOWN, BYTE_FOLDER_SHOWN, BLANK_SHOWN]) {
      ok(names.includes(shownAs), `${JSON.stringify(shownAs)} among ${JSON.stringify(names)}`);
    }
    ok(!names.some((name) => name.includes("\uFFFD")), JSON.stringify(names));
    await page.rightClick(await page.text(BLANK_SHOWN, "span"));
    equal(await shown(".sftp-menu-title"), BLANK_SHOWN);
    await page.clickCss(".sftp-menu-layer");
    await page.gone(".sftp-menu");
  },

  async "a name that is not UTF-8 is downloaded, edited, renamed, opened and deleted by its own bytes"({ desktop }) {
    const { page } = run;
    const file = remoteBytes(BYTE_FILE);
    await rowMenu(BYTE_FILE_SHOWN, "Download");
    await answerChooser(desktop, "Save File", ["Return"]);
    const saved = path.join(desktop.dir, "home", "Downloads", BYTE_FILE_SHOWN);
    await page.until(async () => existsSync(saved) && readFileSync(saved, "utf8") === "old\n", `all of ${saved}`);

    await rowMenu(BYTE_FILE_SHOWN, "Edit File");
    await page.until(async () => (await page.all(".cm-line")).length > 0, "the editor's first line");
    equal(await shown(".drawer-header h2"), `Edit ${BYTE_FILE_SHOWN}`);
    await page.click((await page.all(".cm-line"))[0]);
    await page.keys(END + "er");
    await page.keys("s", { ctrl: true });
    await page.gone(".drawer-panel");
    equal(readFileSync(file, "utf8"), "older\n");

    // No screen renames; the page's own bridge does, with the names as the page holds them.
    const renamed = Buffer.from("ren\xfd", "latin1");
    // A tab of one pane bears its session's id.
    const sessionId = await page.session.execute(`return document.querySelector(".session-tab").dataset.tabId;`);
    const rename = (from, to) =>
      page.session.executeAsync(
        `const [tabId, folder, from, to, done] = arguments;
         const held = (codes) => String.fromCharCode(...codes.map((c) => (c < 0x80 ? c : 0xdc00 + c)));
         window.__TARVIX_BRIDGE__
           .invoke("sftp_rename", { sessionId: tabId, old: folder + "/" + held(from), new: folder + "/" + held(to) })
           .then(() => done(null), (e) => done(String(e)));`,
        [sessionId, FOLDER, [...from], [...to]],
      );
    equal(await rename(BYTE_FILE, renamed), null);
    ok(existsSync(remoteBytes(renamed)) && !existsSync(file), "the file under its new name only");
    await page.clickCss('[title="Refresh"]');
    await page.text("ren\\xFD", "span");
    equal(await rename(renamed, BYTE_FILE), null);
    equal(readFileSync(file, "utf8"), "older\n");
    await page.clickCss('[title="Refresh"]');
    await page.text(BYTE_FILE_SHOWN, "span");

    await page.clickText(BYTE_FOLDER_SHOWN, "span");
    await shows(`${FOLDER}/${BYTE_FOLDER_SHOWN}`);
    await page.text("inside.txt", "span");
    await rowMenu("inside.txt", "Delete");
    await confirmDelete("Are you sure you want to delete inside.txt?");
    await page.until(async () => !existsSync(remoteBytes(BYTE_FOLDER, "inside.txt")), "inside.txt to go");
    await page.clickCss('button[title="Up"]');
    await shows(FOLDER);

    for (const [shownAs, bytes] of [
      [BYTE_FILE_SHOWN, file],
      [BYTE_FOLDER_SHOWN, remoteBytes(BYTE_FOLDER)],
    ]) {
      await rowMenu(shownAs, "Delete");
      await confirmDelete(`Are you sure you want to delete ${shownAs}?`);
      await page.until(async () => !existsSync(bytes), `${shownAs} to go`);
      await page.until(async () => !(await rowNames()).includes(shownAs), `the listing without ${shownAs}`);
    }
    equal(await shown(".sftp-error-text"), null);
  },

  async "reordering and invisible characters in a name are shown in the list, the menu, the delete question and the editor"() {
    const { page } = run;
    const names = await rowNames();
    for (const shownAs of [BIDI_SHOWN, ...Object.values(INVISIBLE_NAMES), INVISIBLE_FOLDER_SHOWN]) {
      ok(names.includes(shownAs), `${JSON.stringify(shownAs)} among ${JSON.stringify(names)}`);
    }
    for (const shownAs of [BIDI_SHOWN, INVISIBLE_NAMES["a\u200Bb.txt"]]) {
      await rowMenu(shownAs, "Edit File");
      await page.css(".editor-frame");
      equal(await shown(".drawer-header h2"), `Edit ${shownAs}`);
      equal(await shown(".editor-path"), `${FOLDER}/${shownAs}`);
      await page.clickText("Cancel", "button");
      await page.gone(".drawer-panel");
      await rowMenu(shownAs, "Delete");
      const box = await page.css(".confirm-box");
      const asked = await page.textOf(box);
      ok(asked.includes(`Are you sure you want to delete ${shownAs}?`), asked);
      await page.click(await page.css(".confirm-box .confirm-no"));
      await page.gone(".confirm-box");
    }
    await page.rightClick(await page.text(INVISIBLE_NAMES["line\u2028para\u2029.txt"], "span"));
    equal(await shown(".sftp-menu-title"), INVISIBLE_NAMES["line\u2028para\u2029.txt"]);
    await page.clickCss(".sftp-menu-layer");
    await page.gone(".sftp-menu");
  },

  async "a folder's invisible characters are shown in the path header"() {
    const { page } = run;
    await page.clickText(INVISIBLE_FOLDER_SHOWN, "span");
    await shows(`${FOLDER}/${INVISIBLE_FOLDER_SHOWN}`);
    equal(
      await page.session.execute(`return document.querySelector(".sftp-path").title;`),
      `${FOLDER}/${INVISIBLE_FOLDER_SHOWN}`,
    );
    ok((await rowNames()).includes("inside.txt"), (await rowNames()).join(", "));
    await page.clickCss('button[title="Up"]');
    await shows(FOLDER);
  },

  async "a refused deletion shows the server's status in the panel's error view; Try Again lists the folder again"() {
    const { page } = run;
    remoteFolder("full");
    remoteFile("full/inside.txt", "x\n");
    remoteFolder("sealed");
    remoteFolder("sealed/inner");
    chmodSync(path.join(FOLDER, "sealed"), 0o555);
    await page.clickCss('[title="Refresh"]');
    await page.text("full", "span");
    await rowMenu("full", "Delete");
    await confirmDelete("Are you sure you want to delete full?");
    await page.until(async () => (await shown(".sftp-error-text")) !== null, "the error view");
    equal(await shown(".sftp-error-text"), "Delete failed: Failed to remove directory: Failure: Failure");
    equal((await page.all(".sftp-row")).length, 0, "rows stand beside the error view");
    ok(existsSync(path.join(FOLDER, "full", "inside.txt")), "the folder's file is gone");
    await page.clickText("Try Again", "button");
    await page.text("full", "span");
    equal(await shown(".sftp-error-text"), null);
    await shows(FOLDER);

    await page.clickText("sealed", "span");
    await shows(`${FOLDER}/sealed`);
    await rowMenu("inner", "Delete");
    await confirmDelete("Are you sure you want to delete inner?");
    await page.until(async () => (await shown(".sftp-error-text")) !== null, "the error view");
    equal(
      await shown(".sftp-error-text"),
      "Delete failed: Failed to remove directory: Permission denied: Permission denied",
    );
    ok(existsSync(path.join(FOLDER, "sealed", "inner")), "the folder is gone");
    await page.clickText("Try Again", "button");
    await page.text("inner", "span");
    await page.clickCss('button[title="Up"]');
    await shows(FOLDER);
  },

  async "a save from the editor shows the file's new size in its row"() {
    const { page } = run;
    remoteFile("notes.txt", "12345\n");
    await page.clickCss('[title="Refresh"]');
    await page.until(async () => (await rowSize("notes.txt")) === "6 B", "the row of notes.txt at 6 B");
    await rowMenu("notes.txt", "Edit File");
    await page.until(async () => (await page.all(".cm-line")).length > 0, "the editor's first line");
    await page.click((await page.all(".cm-line"))[0]);
    await page.keys(END + "6789");
    await page.keys("s", { ctrl: true });
    await page.gone(".drawer-panel");
    equal(readFileSync(path.join(FOLDER, "notes.txt"), "utf8"), "123456789\n");
    await page.until(async () => (await rowSize("notes.txt")) === "10 B", "the row of notes.txt at 10 B");
  },

  async "a folder of 20,000 names draws only the rows in view and scrolls to its last one"() {
    const { page } = run;
    const many = remoteFolder("many");
    execFileSync("python3", [
      "-c",
      `import os, sys
for i in range(${MANY}):
    os.close(os.open(os.path.join(sys.argv[1], "n%05d.txt" % i), os.O_CREAT | os.O_WRONLY, 0o644))`,
      many,
    ]);
    execFileSync("chown", ["-R", `${SSH_USER}:${SSH_USER}`, many]);
    await page.clickCss('[title="Refresh"]');
    await page.clickText("many", "span");
    await page.until(async () => (await shown(".sftp-count")) === `${MANY} Items`, `${MANY} Items`, 60000);
    const drawn = () => page.session.execute(`return document.querySelectorAll(".sftp-row").length;`);
    ok((await drawn()) < 200, `${await drawn()} rows are drawn`);
    const last = `n${String(MANY - 1).padStart(5, "0")}.txt`;
    // The mouse wheel over the list, turned far enough to reach its end.
    const list = await page.css(".sftp-table");
    await page.session.cmd("POST", "/actions", {
      actions: [
        {
          type: "wheel",
          id: "wheel",
          actions: [
            {
              type: "scroll",
              origin: list,
              x: 0,
              y: 0,
              deltaX: 0,
              deltaY: MANY * 40,
            },
          ],
        },
      ],
    });
    await page.session.cmd("DELETE", "/actions");
    await page.until(async () => (await rowNames()).includes(last), `the row of ${last}`);
    ok((await drawn()) < 200, `${await drawn()} rows are drawn`);
    await page.pointer(await page.text(last, "span"), [
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ]);
    await page.until(
      () =>
        page.session
          .execute(
            `return [...document.querySelectorAll(".sftp-row.selected .sftp-name")].map((e) => e.textContent).join();`,
          )
          .then((t) => t === last),
      `${last} selected`,
    );
    await page.rightClick(await page.text(last, "span"));
    equal(await shown(".sftp-menu-title"), last);
    await page.clickCss(".sftp-menu-layer");
    await page.gone(".sftp-menu");
    await page.clickCss('button[title="Up"]');
    await shows(FOLDER);
  },

  async "the panel starts at / whenever its session changes and whenever it appears"() {
    const { page } = run;
    // A double-click on the connected host opens a second session to it.
    if ((await page.all(".host-row")).length === 0) await page.clickText("Quick Connect", "span");
    await page.doubleClick(await page.css(".host-row .host-name"));
    await page.until(async () => (await page.all(".session-tab")).length === 2, "the second tab");
    await shows("/");
    await page.clickText("tmp", "span");
    await shows("/tmp");
    const tabs = await page.all(".session-tab");
    await page.click(tabs[0]);
    await shows("/");
    await page.clickText("home", "span");
    await shows("/home");
    await page.click(tabs[1]);
    await shows("/");
    await page.clickText("tmp", "span");
    await shows("/tmp");
    await page.clickCss('[title="Toggle SFTP Panel"]');
    await page.gone(".sftp-panel");
    await page.clickCss('[title="Toggle SFTP Panel"]');
    await shows("/");
    await page.text("tmp", "span");
  },
};
