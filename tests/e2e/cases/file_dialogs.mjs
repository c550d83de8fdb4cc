// The dialog plugin's open and save in the real program: the system's file chooser opens
// over the window, what the user does in it is what the page receives, and closing it
// leaves no GTK complaint on the program's standard error.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { equalDeep } from "../assert.mjs";
import { answerChooser } from "../file_chooser.mjs";
import { sleep } from "../webdriver.mjs";

export const desktopOptions = { watch: /Gtk-CRITICAL|Gtk-WARNING/ };

// Calls the dialog command and answers the chooser it opens with the keys; the answer, once
// what GTK printed while the chooser closed has had time to arrive.
async function choose(session, desktop, command, options, keys) {
  const answer = session.invoke(`plugin:dialog|${command}`, { options });
  await answerChooser(desktop, options.title, keys);
  const value = await answer;
  await sleep(1000);
  equalDeep(desktop.watched.splice(0), [], "GTK's complaints while the chooser closed");
  return value;
}

function folderWithFile(desktop, name) {
  const dir = path.join(desktop.dir, `files-${name}`);
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, name), "10.0.0.1\n");
  return dir;
}

export const cases = {
  async "save proposes the default name in its folder and answers the accepted path"({ session, desktop }) {
    const dir = folderWithFile(desktop, "other.txt");
    const options = { title: "Export Hosts", defaultPath: path.join(dir, "report.txt") };
    equalDeep(await choose(session, desktop, "save", options, ["Return"]), {
      ok: true,
      value: path.join(dir, "report.txt"),
    });
  },

  async "open answers the file the user picked"({ session, desktop }) {
    const dir = folderWithFile(desktop, "hosts.csv");
    const options = { title: "Import Hosts", defaultPath: dir };
    equalDeep(await choose(session, desktop, "open", options, [{ text: "hosts.csv" }, "Return"]), {
      ok: true,
      value: path.join(dir, "hosts.csv"),
    });
  },

  async "a cancelled chooser answers null"({ session, desktop }) {
    const options = { title: "Pick Key", defaultPath: folderWithFile(desktop, "id_ed25519") };
    equalDeep(await choose(session, desktop, "open", options, ["Escape"]), { ok: true, value: null });
  },
};
