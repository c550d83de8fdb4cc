// The command palette, the snippets panel and the remote file editor in the real program
// against a real OpenSSH server on loopback, used with the pointer and the keyboard.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { Key, Person } from "../person.mjs";
import { SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const MIB = 1024 * 1024;
let sshd = null;

export async function tearDown() {
  sshd?.stop();
}

/** The server, and one host of the library that logs in to it with a key file. */
async function library(session) {
  if (sshd) return;
  sshd = await new Sshd().start();
  // The page opens the guest's database at its start.
  let group = { ok: false };
  for (let i = 0; i < 100 && !group.ok; i++, await sleep(100)) {
    group = await session.invoke("create_group", { name: "Lab", parentId: null });
  }
  const data = {
    group_id: group.value.id, name: "loopback-box", hostname: "127.0.0.1", port: sshd.port, username: SSH_USER,
    auth_type: "key", key_path: sshd.keyPath, key_id: null, require_biometrics: false, tunnel_type: "none",
  };
  ok((await session.invoke("create_host", { data })).ok);
  // The page reads the library again at its start.
  await session.cmd("POST", "/refresh", {});
  await session.waitForPage();
}

const pageText = (session, css) =>
  session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);

/** Opens the editor on a file of the cases' folder from the SFTP panel of the active session. */
async function openInEditor(person, name) {
  const shown = await person.session.execute("return !!document.querySelector('.sftp-panel');");
  if (!shown) await person.click('button[title="Toggle SFTP Panel"]');
  const at = await pageText(person.session, ".sftp-path-text");
  if (at !== sshd.folder) {
    await person.click(".sftp-name", { text: "home" });
    await person.click(".sftp-name", { text: SSH_USER });
    await person.click(".sftp-name", { text: sshd.folderName });
  }
  // A file written since the last listing shows after a refresh.
  await person.click('button[title="Refresh"]');
  await person.rightClick(".sftp-name", { text: name });
  await person.click(".sftp-menu button", { text: "Edit File" });
  await person.waitUntil("return !document.querySelector('.file-editor-loading') && !!document.querySelector('.editor-frame');", "the editor");
}

/** Clicks into the editor's line `n` (from 0), goes to its end and types the text. */
async function appendToLine(person, n, text) {
  const lines = await person.session.execute("return document.querySelectorAll('.cm-line');");
  await person.pointer(lines[n], [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
  await person.press(Key.End);
  await person.type(text);
}

async function waitForFile(file, expected) {
  for (let i = 0; i < 100; i++) {
    if (existsSync(file) && readFileSync(file).equals(expected)) return;
    await sleep(100);
  }
  equal(JSON.stringify(readFileSync(file, "latin1")), JSON.stringify(expected.toString("latin1")));
}

export const cases = {
  async "Ctrl+K, part of a host's name and Enter connect to it"({ session }) {
    await library(session);
    const person = new Person(session);
    await person.find("button", { text: "Create or Join" });
    await person.press(Key.Control, "k");
    await person.waitUntil("return document.activeElement?.placeholder === 'Search hosts by name or hostname...';", "the palette's field");
    await person.type("back");
    equal(await pageText(session, ".palette-row.highlighted .palette-row-name"), "loopback-box");
    await person.press(Key.Enter);
    await person.click("button", { text: "Trust & Connect", timeoutMs: 30000 });
    await person.waitUntil("return /\\$\\s*$/m.test(document.querySelector('.xterm-rows')?.textContent ?? '');", "the shell's prompt", 30000);
    equal(await pageText(session, ".palette-panel"), null);
  },

  async "a snippet created in the panel runs in the active terminal"({ session }) {
    const person = new Person(session);
    const marker = path.join(sshd.folder, "made-by-snippet");
    await person.click("button", { text: "Create or Join" });
    await person.click("button, [role=menuitem]", { text: "Snippets" });
    await person.click("button", { text: "Create Snippet" });
    await person.type("Leave a mark");
    await person.click('textarea[placeholder="sudo systemctl restart nginx"]');
    await person.type(`touch ${sshd.folderName}/made-by-snippet`);
    await person.click("button", { text: "Save Snippet" });
    await person.hover(".snippet-card");
    await person.click('button[title="Run in active terminal"]');
    for (let i = 0; i < 100 && !existsSync(marker); i++) await sleep(100);
    ok(existsSync(marker), "the snippet's command made its file on the server");
    await person.click('button[title="Close"]');
  },

  async "a text file opened from the SFTP panel is saved with Ctrl+S byte for byte"({ session }) {
    const person = new Person(session);
    const file = sshd.writeFile("notes.txt", "first line\nsecond line");
    await openInEditor(person, "notes.txt");
    equal(await pageText(session, ".drawer-header h2"), "Edit notes.txt");
    await appendToLine(person, 0, " edited");
    await person.press(Key.Control, "s");
    await person.waitUntil("return !document.querySelector('.drawer-panel');", "the drawer to close");
    await waitForFile(file, Buffer.from("first line edited\nsecond line"));
  },

  async "a CRLF file keeps its CRLF line breaks, a new line included"({ session }) {
    const person = new Person(session);
    const file = sshd.writeFile("dos.ini", "[main]\r\nname=a\r\n");
    await openInEditor(person, "dos.ini");
    await appendToLine(person, 1, "b");
    await person.press(Key.Enter);
    await person.type("size=2");
    await person.press(Key.Control, "s");
    await person.waitUntil("return !document.querySelector('.drawer-panel');", "the drawer to close");
    await waitForFile(file, Buffer.from("[main]\r\nname=ab\r\nsize=2\r\n"));
  },

  async "a write the server refuses shows its text and the drawer stays open"({ session }) {
    const person = new Person(session);
    const file = sshd.writeFile("locked.txt", "keep\n", 0o444);
    await openInEditor(person, "locked.txt");
    await appendToLine(person, 0, "x");
    await person.click("button", { text: "Save Changes" });
    await person.find(".editor-error");
    ok((await pageText(session, ".editor-error")).startsWith("Failed to save file: Failed to open remote file for writing: "));
    equal(readFileSync(file, "utf8"), "keep\n");
    await person.click("button", { text: "Cancel" });
  },

  async "a file over 5 MiB and a file that is not UTF-8 show the backend's texts and cannot be saved"({ session }) {
    const person = new Person(session);
    const texts = [
      ["big.log", Buffer.alloc(5 * MIB + 1, "a"), "Failed to load file: File exceeds 5 MB editor limit"],
      ["blob.bin", Buffer.from([0x66, 0xff, 0xfe, 0x00]), "Failed to load file: File is not valid UTF-8 text: "],
    ];
    for (const [name, content, text] of texts) {
      sshd.writeFile(name, content);
      await openInEditor(person, name);
      const shown = await pageText(session, ".editor-error");
      ok(shown?.startsWith(text), shown);
      equal(await session.execute("return document.querySelector('.editor-save').disabled;"), true);
      equal(await session.execute("return document.querySelector('.cm-content').getAttribute('contenteditable');"), "false");
      await person.click("button", { text: "Cancel" });
    }
  },
};
