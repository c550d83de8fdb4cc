// The dialog plugin's open and save in the real program: the system's file chooser opens
// over the window, what the user does in it is what the page receives, and answering it
// leaves no complaint of GTK's on the program's standard error.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { equalDeep } from "../assert.mjs";
import { answerChooser } from "../file_chooser.mjs";
import { sleep } from "../webdriver.mjs";

export const desktopOptions = { watch: /Gtk-CRITICAL/ };

// Calls the dialog command and answers the chooser it opens with the keys; the answer, once
// what GTK printed while it was answered has had time to arrive.
async function choose(session, desktop, command, options, keys) {
  const answer = session.invoke(`plugin:dialog|${command}`, { options });
  await answerChooser(desktop, options.title, keys);
  const value = await answer;
  await sleep(1000);
  equalDeep(desktop.watched.splice(0), [], "GTK's complaints while the chooser was answered");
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

  async "an upload's chooser, given no folder, takes a typed path and Enter without a GTK complaint"({
    session,
    desktop,
  }) {
    // As the remote file panel's Upload asks: no folder, so the chooser picks where to start.
    // The file chosen by the case before is now among GTK's recent files.
    const file = path.join(folderWithFile(desktop, "keys.pub"), "keys.pub");
    for (const title of ["Upload Files", "Upload Again"]) {
      const options = { title, multiple: true, directory: false };
      equalDeep(await choose(session, desktop, "open", options, ["ctrl+l", { text: file }, "Return"]), {
        ok: true,
        value: [file],
      });
    }
  },

  async "a cancelled chooser answers null"({ session, desktop }) {
    const options = { title: "Pick Key", defaultPath: folderWithFile(desktop, "id_ed25519") };
    equalDeep(await choose(session, desktop, "open", options, ["Escape"]), { ok: true, value: null });
  },
};
