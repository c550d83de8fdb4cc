// The whole program as a new user meets it, against a real OpenSSH server on loopback port
// 22: the welcome screen, a quick connection with the host-key question, the terminal, a
// split pane, the file panel, closing the tab, a second start and a host from the drawer.
import { existsSync, lstatSync, readdirSync } from "node:fs";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { addHost, quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";

const run = { sshd: null, session: null, page: null };

const dataFolder = (desktop) => path.join(desktop.dir, "data", "com.tarvix.ssh");

// The grid of a pane's terminal as drawn: rows counted, columns from the cell width.
const shownGrid = (session, pane) =>
  session.execute(
    `const screen = document.querySelectorAll(".tab-container:not(.tab-container--hidden) .xterm-screen")[arguments[0]];
     const rows = screen.querySelector(".xterm-rows").children.length;
     const measure = screen.parentElement.querySelector(".xterm-char-measure-element");
     const cell = measure.getBoundingClientRect().width / measure.textContent.length;
     return [rows, Math.round(screen.getBoundingClientRect().width / cell)];`,
    [pane],
  );

/** Every folder and file under `dir` that its owner's group or others may reach, with its mode. */
function widerThanOwner(dir, found = []) {
  for (const name of readdirSync(dir)) {
    const entry = path.join(dir, name);
    const stat = lstatSync(entry);
    if ((stat.mode & 0o077) !== 0) found.push(`${(stat.mode & 0o777).toString(8)} ${entry}`);
    if (stat.isDirectory()) widerThanOwner(entry, found);
  }
  return found;
}

const waitForOutput = (pane, pattern, what) => run.page.waitForTerminal(pane, pattern, what);

const typeCommand = (pane, command) => run.page.typeCommand(pane, command);

export async function teardown() {
  await run.session?.end();
  await run.sshd?.stop();
}

export const cases = {
  async "an empty data folder starts at the welcome screen and the guest's database"({ session, desktop }) {
    run.session = session;
    run.page = new Page(session);
    run.sshd = await new Sshd().start();
    await run.page.text("Quick Connection", "label");
    await run.page.text("No Connections");
    await run.page.until(
      async () => existsSync(path.join(dataFolder(desktop), "tarvix_local.db")),
      "the guest's database",
    );
  },

  async "a quick connection shows the server's real host key and connects after Trust & Connect"() {
    const { page } = run;
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.text("Verify Unknown SSH Host Key", "h2");
    const dialog = await page.textOf(await page.css('[role="dialog"]'));
    ok(dialog.includes("127.0.0.1:22"), dialog);
    ok(dialog.includes(run.sshd.fingerprint()), `${dialog}\nexpected ${run.sshd.fingerprint()}`);
    await page.clickText("Trust & Connect", "button");
    await page.gone('[role="dialog"]');
    await waitForOutput(0, /\$ ?$/m, "the shell's prompt");
  },

  async "a typed command runs on the server and stty size matches the pane"() {
    await typeCommand(0, "echo tarvix-$((6*7)) > e2e-marker.txt; cat e2e-marker.txt; whoami");
    await waitForOutput(0, new RegExp(`^tarvix-42\\n${SSH_USER}$`, "m"), "the command's output");
    await typeCommand(0, "stty size");
    const text = await waitForOutput(0, /^\d+ \d+$/m, "stty's answer");
    const [rows, cols] = text
      .match(/^(\d+) (\d+)$/m)
      .slice(1)
      .map(Number);
    const [shownRows, shownCols] = await shownGrid(run.session, 0);
    equal(`${rows} ${cols}`, `${shownRows} ${shownCols}`);
    ok(rows > 10 && cols > 40, `${rows} x ${cols}`);
  },

  async "a split pane opens a second session to the same server without asking again"() {
    const { page } = run;
    await page.clickText("Split Horizontally", "button");
    await page.click(await page.waitFor(() => page.all(".host-picker__entry"), "the picker's entries"));
    await page.until(async () => (await run.page.terminals()).length === 2, "a second pane");
    await waitForOutput(1, /\$ ?$/m, "the second pane's prompt");
    equal((await page.allByText("Verify Unknown SSH Host Key", "h2")).length, 0);
    await typeCommand(1, "echo second-$((2+3))");
    await waitForOutput(1, /^second-5$/m, "the second pane's output");
    ok(!/second-5/.test((await run.page.terminals())[0]), "the first pane shows the second's output");
  },

  async "the file panel lists the server's folders and the user's home"() {
    const { page } = run;
    await page.clickCss('[title="Toggle SFTP Panel"]');
    // The panel's own entries: the terminals show the user's name too.
    const entry = "*[contains(@class,'sftp-panel')]//span";
    await page.clickText("home", entry);
    await page.clickText(SSH_USER, entry);
    await page.text("e2e-marker.txt", entry);
    await page.clickCss('[title="Toggle SFTP Panel"]');
    await page.gone(".sftp-panel");
  },

  async "while the program runs, the web view's storage and caches in the data folder are its owner's alone"({
    desktop,
  }) {
    const folder = dataFolder(desktop);
    for (const made of ["webview", "webview-cache/hsts-storage.sqlite"]) {
      await run.page.until(async () => existsSync(path.join(folder, made)), made);
    }
    const wide = widerThanOwner(folder);
    equal(wide.length, 0, wide.join("\n"));
  },

  async "closing the tab ends both sessions on the server"() {
    const { page } = run;
    ok(run.sshd.sessionProcesses() > 0, "the server runs no session");
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
    await page.until(async () => run.sshd.sessionProcesses() === 0, "the server's sessions to end");
  },

  async "a second start shows the library and connects without asking about the key again"({ desktop, binary }) {
    await run.session.end();
    run.session = await desktop.launch(binary);
    await run.session.waitForPage();
    const page = (run.page = new Page(run.session));
    await page.clickText("Quick Connect", "span");
    await page.clickCss(".host-row");
    await waitForOutput(0, /\$ ?$/m, "the shell's prompt");
    equal((await page.allByText("Verify Unknown SSH Host Key", "h2")).length, 0);
    await typeCommand(0, "echo again-$((1+1))");
    await waitForOutput(0, /^again-2$/m, "the output after the second start");
  },

  async "a host added through the drawer's form with a stored password connects"() {
    const { page } = run;
    await page.clickCss('[title="Close session"]');
    await addHost(page, { group: "Quick Connect", name: "Drawer Host" });
    await page.clickText("Drawer Host", "span");
    await waitForOutput(0, /\$ ?$/m, "the new host's prompt");
    await typeCommand(0, "echo drawer-$((3*3)) && whoami");
    await waitForOutput(0, new RegExp(`^drawer-9\\n${SSH_USER}$`, "m"), "the new host's output");
  },
};
