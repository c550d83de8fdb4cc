// The command palette, the snippets panel and the remote file editor in the real program
// against a real OpenSSH server on loopback, used with the pointer and the keyboard.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { addGroup, addHost } from "../library.mjs";
import { END, ENTER, Page } from "../page.mjs";
import { openInEditor as openRemote, remoteFile as writeRemote } from "../remote_files.mjs";
import { SSH_USER, Sshd } from "../sshd.mjs";

const MIB = 1024 * 1024;
const HOME = `/home/${SSH_USER}`;
// The cases' remote files live in a folder of the user's home that goes with the run.
const FOLDER_NAME = `tarvix-e2e-files-${process.pid}`;
const FOLDER = path.join(HOME, FOLDER_NAME);

const run = { sshd: null, page: null };

export async function teardown() {
  await run.sshd?.stop();
  rmSync(FOLDER, { recursive: true, force: true });
}

const remoteFile = (name, content, mode) => writeRemote(FOLDER, name, content, mode);

const shownText = (session, css) =>
  session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);

const openInEditor = (_session, name) => openRemote(run.page, FOLDER, name);

/** Clicks into line `n` (from 0) of the editor, goes to its end and types the keys. */
async function typeAtEndOfLine(n, keys) {
  const { page } = run;
  await page.until(async () => (await page.all(".cm-line")).length > n, `line ${n} of the editor`);
  await page.click((await page.all(".cm-line"))[n]);
  await page.keys(END + keys);
}

async function savedAs(file, expected) {
  await run.page.gone(".drawer-panel");
  await run.page.until(
    async () => readFileSync(file).equals(expected),
    () =>
      `the server's file to read ${JSON.stringify(expected.toString())}, not ${JSON.stringify(readFileSync(file, "utf8"))}`,
  );
}

export const cases = {
  async "Ctrl+K, part of a host's name and Enter connect to it"({ session }) {
    const page = (run.page = new Page(session));
    run.sshd = await new Sshd().start();
    mkdirSync(FOLDER, { recursive: true });
    execFileSync("chown", [`${SSH_USER}:${SSH_USER}`, FOLDER]);
    await addGroup(page, "Lab");
    await addHost(page, { group: "Lab", name: "loopback-box" });
    await page.keys("k", { ctrl: true });
    await page.until(
      () => session.execute("return document.activeElement?.placeholder === 'Search hosts by name or hostname...';"),
      "the palette's search field",
    );
    await page.keys("back");
    equal(await shownText(session, ".palette-row.highlighted .palette-row-name"), "loopback-box");
    await page.keys(ENTER);
    await page.gone(".palette-panel");
    await page.clickText("Trust & Connect", "button");
    await page.until(
      async () =>
        /\$ ?$/m.test(
          await session.execute(
            "return [...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent.trimEnd()).join('\\n');",
          ),
        ),
      "the shell's prompt",
      20000,
    );
  },

  async "a snippet created in the panel runs in the active terminal"() {
    const { page } = run;
    const marker = path.join(FOLDER, "made-by-snippet");
    await page.clickText("Create or Join", "button");
    await page.clickText("Snippets", "button");
    await page.clickText("Create Snippet", "button");
    await page.keys("Leave a mark");
    await page.click(await page.css('textarea[placeholder="sudo systemctl restart nginx"]'));
    await page.keys(`touch ${FOLDER_NAME}/made-by-snippet`);
    await page.clickText("Save Snippet", "button");
    await page.hover(await page.css(".snippet-card"));
    await page.clickCss('[title="Run in active terminal"]');
    await page.until(async () => existsSync(marker), "the snippet's file on the server");
    await page.clickCss('.drawer-header [title="Close"]');
  },

  async "a text file opened from the SFTP panel is saved with Ctrl+S byte for byte"({ session }) {
    const file = remoteFile("notes.txt", "first line\nsecond line");
    await openInEditor(session, "notes.txt");
    equal(await shownText(session, ".drawer-header h2"), "Edit notes.txt");
    await typeAtEndOfLine(0, " edited");
    await run.page.keys("s", { ctrl: true });
    await savedAs(file, Buffer.from("first line edited\nsecond line"));
  },

  async "a CRLF file keeps its CRLF line breaks, a new line included"({ session }) {
    const file = remoteFile("dos.ini", "[main]\r\nname=a\r\n");
    await openInEditor(session, "dos.ini");
    await typeAtEndOfLine(1, `b${ENTER}size=2`);
    await run.page.keys("s", { ctrl: true });
    await savedAs(file, Buffer.from("[main]\r\nname=ab\r\nsize=2\r\n"));
  },

  async "a write the server refuses shows its text and the drawer stays open"({ session }) {
    const file = remoteFile("locked.txt", "keep\n", 0o444);
    await openInEditor(session, "locked.txt");
    await typeAtEndOfLine(0, "x");
    await run.page.clickText("Save Changes", "button");
    await run.page.css(".editor-error");
    const shown = await shownText(session, ".editor-error");
    equal(shown, "Failed to save file: Failed to open remote file for writing: Permission denied: Permission denied");
    equal(readFileSync(file, "utf8"), "keep\n");
    await run.page.clickText("Cancel", "button");
    await run.page.gone(".drawer-panel");
  },

  async "a file over 5 MiB and a file that is not UTF-8 show the backend's texts and cannot be saved"({ session }) {
    const files = [
      ["big.log", Buffer.alloc(5 * MIB + 1, "a"), "Failed to load file: File exceeds 5 MB editor limit"],
      ["blob.bin", Buffer.from([0x66, 0xff, 0xfe, 0x00]), "Failed to load file: File is not valid UTF-8 text: "],
    ];
    for (const [name, content, text] of files) {
      remoteFile(name, content);
      await openInEditor(session, name);
      const shown = await shownText(session, ".editor-error");
      ok(shown?.startsWith(text), shown);
      equal(await session.execute("return document.querySelector('.editor-save').disabled;"), true);
      equal(await session.execute("return document.querySelector('.cm-content').contentEditable;"), "false");
      await run.page.clickText("Cancel", "button");
      await run.page.gone(".drawer-panel");
    }
  },

  async "an emoji counts as two UTF-16 units in the editor's character count and column"({ session }) {
    remoteFile("smile.txt", "\u{1F600} ok\n");
    await openInEditor(session, "smile.txt");
    await typeAtEndOfLine(0, "");
    let shown = "";
    await run.page.until(
      async () => (shown = await shownText(session, ".editor-status")) === "6 chars | 2 linesLn 1, Col 6",
      () => `the status bar to read 6 chars and Col 6: ${shown}`,
    );
    await run.page.clickText("Cancel", "button");
    await run.page.gone(".drawer-panel");
  },
};
