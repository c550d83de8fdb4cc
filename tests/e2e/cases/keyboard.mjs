// The window from the keyboard alone: the host tree's rows, their menus, the "Create or Join"
// menu, the drawers and the sync key dialog (Tab stays inside, Escape closes and drops unsaved
// input, the focus comes back), the file editor's Tab, Escape and its counts in UTF-16 units,
// Escape in the host-key question, and Enter and Space on a session tab, against a real sshd.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { addGroup, addHost } from "../library.mjs";
import { END, ENTER, Page } from "../page.mjs";
import { openInEditor as openRemote, remoteFile as writeRemote } from "../remote_files.mjs";
import { SSH_USER, Sshd } from "../sshd.mjs";

const TAB = "\uE004";
const SHIFT = "\uE008";
const ESCAPE = "\uE00C";
const UP = "\uE013";
const RIGHT = "\uE014";
const DOWN = "\uE015";
const LEFT = "\uE012";
const F10 = "\uE03A";

const HOME = `/home/${SSH_USER}`;
const FOLDER_NAME = `tarvix-e2e-keyboard-${process.pid}`;
const FOLDER = path.join(HOME, FOLDER_NAME);

const run = { sshd: null, other: null, page: null, session: null };

export async function teardown() {
  await run.sshd?.stop();
  await run.other?.stop();
  rmSync(FOLDER, { recursive: true, force: true });
}

/** Presses the keys one after another, each with Shift held when `shift`. */
async function press(keys, { shift = false } = {}) {
  const presses = [];
  if (shift) presses.push({ type: "keyDown", value: SHIFT });
  for (const k of keys) presses.push({ type: "keyDown", value: k }, { type: "keyUp", value: k });
  if (shift) presses.push({ type: "keyUp", value: SHIFT });
  await run.session.cmd("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: presses }],
  });
  await run.session.cmd("DELETE", "/actions");
}

/** What has the focus: its row key, menu item or field, and where it sits. */
function focused() {
  return run.session.execute(`
    const el = document.activeElement;
    return {
      row: el?.dataset?.rowKey ?? null,
      text: (el?.querySelector?.(".group-name, .host-name") ?? el)?.textContent?.trim() ?? "",
      role: el?.getAttribute?.("role") ?? null,
      tag: el?.tagName ?? null,
      placeholder: el?.placeholder ?? null,
      title: el?.title ?? null,
      inDrawer: !!el?.closest?.(".drawer-panel"),
      inModal: !!el?.closest?.(".modal"),
      inConfirm: !!el?.closest?.(".confirm-box"),
      inHostKey: !!el?.closest?.('[aria-labelledby="host-key-heading"]'),
      inEditor: !!el?.closest?.(".cm-editor"),
      sessionTab: el?.classList?.contains("session-tab") ? el.textContent.trim() : null,
    };`);
}

/** Waits until the focus is where `check` says; the last seen focus is in the failure. */
async function focusIs(check, what) {
  let seen = null;
  await run.page.until(
    async () => check((seen = await focused())),
    () => `the focus ${what}; it is on ${JSON.stringify(seen)}`,
    10000,
  );
}

/** Presses Tab `times` times (backwards with Shift), checking after each that the focus stays put. */
async function tabAround(times, inside, what, shift = false) {
  for (let i = 0; i < times; i++) {
    await press([TAB], { shift });
    const at = await focused();
    ok(inside(at), `Tab ${i + 1} took the focus out of ${what}: ${JSON.stringify(at)}`);
  }
}

/** Opens the "Create or Join" menu from its focused button and goes down to the item. */
async function chooseCreateItem(item) {
  await press([ENTER]);
  await focusIs((f) => f.role === "menuitem", "in the open menu");
  for (let i = 0; i < 5 && (await focused()).text !== item; i++) await press([DOWN]);
  equal((await focused()).text, item);
  await press([ENTER]);
}

/** Opens "Create or Join" and closes it with Escape, leaving the focus on its button. */
async function focusCreateButton() {
  await run.page.clickText("Create or Join", "button");
  await focusIs((f) => f.role === "menuitem", "on the first menu item");
  await press([ESCAPE]);
  await run.page.gone(".create-list");
  await focusIs((f) => f.tag === "BUTTON" && f.text === "Create or Join", "back on Create or Join");
}

const isRow = (name) => (f) => f.row !== null && f.text === name;

const fieldValue = (css) => run.session.execute("return document.querySelector(arguments[0])?.value ?? null;", [css]);

const shownText = (css) =>
  run.session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);

/** The names of the session tabs in the strip and the one shown as active. */
const sessionTabs = () =>
  run.session.execute(`
    const tabs = [...document.querySelectorAll(".session-tab")];
    return {
      names: tabs.map((t) => t.querySelector(".session-tab__name").textContent),
      active: tabs.find((t) => t.classList.contains("session-tab--active"))?.querySelector(".session-tab__name").textContent ?? null,
    };`);

/** From "Create or Join", Tab on through the window until the session tab of `name` has the focus. */
async function tabToSessionTab(name) {
  await focusCreateButton();
  for (let i = 0; i < 20 && (await focused()).sessionTab !== name; i++) await press([TAB]);
  await focusIs((f) => f.sessionTab === name, `on the session tab of ${name}`);
}

const openInEditor = (name) => openRemote(run.page, FOLDER, name);
const remoteFile = (name, content) => writeRemote(FOLDER, name, content);

export const cases = {
  async "Tab reaches the tree; arrows move, open and close groups; Enter on a host connects"({ session }) {
    const page = (run.page = new Page(session));
    run.session = session;
    run.sshd = await new Sshd().start();
    mkdirSync(FOLDER, { recursive: true });
    execFileSync("chown", [`${SSH_USER}:${SSH_USER}`, FOLDER]);
    await addGroup(page, "Kb Alpha");
    await addGroup(page, "Kb Beta");
    await addHost(page, { group: "Kb Alpha", name: "kb-box" });

    await focusCreateButton();
    await press([TAB]);
    await focusIs(isRow("Kb Alpha"), "on the first group row");
    await press([DOWN]);
    await focusIs(isRow("Kb Beta"), "on the second group row");
    await press([UP, RIGHT]);
    await focusIs(isRow("Kb Alpha"), "on the first group row again");
    await page.css('[data-host-id] [class~="host-name"]');
    await press([RIGHT]);
    await focusIs(isRow("kb-box"), "on the host inside the opened group");
    await press([DOWN]);
    await focusIs(isRow("Kb Beta"), "on the group below the host");
    await press([UP, LEFT]);
    await focusIs(isRow("Kb Alpha"), "on the host's group");
    await press([LEFT]);
    await page.gone("[data-host-id]");
    // Tab leaves the tree and Shift+Tab comes back to the row last focused.
    await press([TAB]);
    await focusIs((f) => f.row === null, "out of the tree");
    await press([TAB], { shift: true });
    await focusIs(isRow("Kb Alpha"), "back on the row last focused");
    await press([ENTER, RIGHT]);
    await focusIs(isRow("kb-box"), "on the host");
    await press([ENTER]);
    // The host-key question takes the focus and keeps Tab; its answer is given from the keyboard too.
    await page.text("Trust & Connect", "button");
    await focusIs((f) => f.inHostKey, "in the host-key question");
    await tabAround(5, (f) => f.inHostKey, "the host-key question");
    for (let i = 0; i < 3 && (await focused()).text !== "Trust & Connect"; i++) await press([TAB]);
    equal((await focused()).text, "Trust & Connect");
    await press([ENTER]);
    await page.waitForTerminal(0, /\$ ?$/m, "the shell's prompt");
  },

  async "Shift+F10 on a row opens its menu; arrows and Enter choose; Escape gives the focus back"() {
    const { page } = run;
    await focusCreateButton();
    await press([TAB]);
    await focusIs((f) => f.row !== null, "on a row");
    // Up to the top, then to the second group.
    for (let i = 0; i < 3; i++) await press([UP]);
    await focusIs(isRow("Kb Alpha"), "on the top row");
    await press([LEFT]);
    await page.gone("[data-host-id]");
    await press([DOWN]);
    await focusIs(isRow("Kb Beta"), "on the second group");

    await press([F10], { shift: true });
    await page.text("Group Options", "div");
    await focusIs((f) => f.role === "menuitem" && f.text === "Rename Group", "on the menu's first item");
    await press([ESCAPE]);
    await page.gone(".context-menu");
    await focusIs(isRow("Kb Beta"), "back on the row after Escape");

    await press([F10], { shift: true });
    await press([DOWN]);
    await focusIs((f) => f.text === "Delete Group", "on Delete Group");
    await press([UP, ENTER]);
    await page.text("Edit Group", "h2");
    await focusIs((f) => f.placeholder === "Production" && f.inDrawer, "in the group's name field");
    await press([ESCAPE]);
    await page.gone(".drawer-panel");
    await focusIs(isRow("Kb Beta"), "back on the row once the drawer closed");
  },

  async "Escape closes each drawer, dropping unsaved input without asking; Tab stays inside"() {
    const { page } = run;
    const drawers = [
      ["Add Host", "Primary App Server", null],
      ["New Group", "Production", null],
      ["SSH Key Vault", "e.g. My Production Key", "Import"],
    ];
    for (const [item, placeholder, formButton] of drawers) {
      await focusCreateButton();
      await chooseCreateItem(item);
      await page.css(".drawer-panel");
      await focusIs((f) => f.inDrawer, `inside the drawer of ${item}`);
      if (formButton) await page.clickText(formButton, "button");
      await page.click(await page.css(`input[placeholder="${placeholder}"]`));
      await page.keys("typed, not saved");
      await tabAround(25, (f) => f.inDrawer, `the drawer of ${item}`);
      await tabAround(25, (f) => f.inDrawer, `the drawer of ${item}`, true);
      await press([ESCAPE]);
      await page.gone(".drawer-panel");
      equal((await page.all(".confirm-box")).length, 0, `questions asked on leaving ${item}`);
      await focusIs((f) => f.text === "Create or Join", `back on Create or Join after ${item}`);

      await chooseCreateItem(item);
      if (formButton) await page.clickText(formButton, "button");
      equal(await fieldValue(`input[placeholder="${placeholder}"]`), "", `the reopened drawer of ${item}`);
      await press([ESCAPE]);
      await page.gone(".drawer-panel");
    }
  },

  async "Escape in the host form's group list closes the list, and only the next one the drawer"() {
    const { page } = run;
    await focusCreateButton();
    await chooseCreateItem("Add Host");
    await page.clickText("Choose a group for this host...", "span");
    await focusIs((f) => f.placeholder === "Search groups...", "in the group list's search field");
    await press([ESCAPE]);
    await page.gone(".select-list");
    equal((await page.all(".drawer-panel")).length, 1, "Escape in the group list closed the drawer");
    await focusIs((f) => f.text === "Choose a group for this host...", "back on the group field");
    await press([ESCAPE]);
    await page.gone(".drawer-panel");
  },

  async "the sync key dialog keeps Tab inside, Enter in its field saves, Escape closes only the dialog"() {
    const { page } = run;
    await page.clickText("Create or Join", "button");
    await page.clickText("SSH Key Vault", "button");
    await page.clickCss('[title="Setup E2EE Cloud Sync"]');
    await page.css(".modal");
    await focusIs((f) => f.inModal, "inside the dialog");
    await tabAround(8, (f) => f.inModal, "the dialog");
    await tabAround(8, (f) => f.inModal, "the dialog", true);
    await page.click(await page.css('input[placeholder="Paste your 32-byte recovery key..."]'));
    await press([ENTER]);
    await page.text("Sync key cannot be empty.");
    await page.keys("not a key");
    await press([ENTER]);
    await page.text("Invalid sync key format. Must be a 32-byte base64 encoded string.");
    await press([ESCAPE]);
    await page.gone(".modal");
    equal((await page.all(".drawer-panel")).length, 1, "Escape in the dialog closed the drawer as well");
    await focusIs((f) => f.title === "Setup E2EE Cloud Sync", "back on the sync key button");
    await press([ESCAPE]);
    await page.gone(".drawer-panel");
  },

  async "the editor counts UTF-16 units, indents with a tab in a tab file, Escape then Tab leaves it, and a close drops the edit"() {
    const { page } = run;
    const file = remoteFile("tabs.c", "int main() {\n\treturn 0;\n}\n");
    remoteFile("count.txt", "café naïve über 😀 🚀 日本語\n");

    await openInEditor("count.txt");
    // Each of the two emoji counts 2, in the count and in the column.
    equal((await shownText(".editor-status span")).trim(), "26 chars | 2 lines");
    await page.click((await page.all(".cm-line"))[0]);
    await press([END]);
    await page.until(
      async () => (await shownText(".editor-status span:last-child")).trim() === "Ln 1, Col 26",
      async () => `the cursor at the line's end; the status shows ${await shownText(".editor-status span:last-child")}`,
    );
    await page.clickText("Cancel", "button");
    await page.gone(".drawer-panel");

    await openInEditor("tabs.c");
    await page.until(async () => (await page.all(".cm-line")).length > 1, "the file's lines");
    await page.click((await page.all(".cm-line"))[1]);
    await press([END, TAB]);
    await page.until(
      async () => (await shownText(".cm-content")) === "int main() {\t\treturn 0;}",
      async () => `one more tab on line 2; the editor shows ${JSON.stringify(await shownText(".cm-content"))}`,
    );
    // Escape stays with the editor; the Tab after it moves the focus on, typing nothing.
    await press([ESCAPE]);
    equal((await page.all(".drawer-panel")).length, 1, "Escape in the editor closed the drawer");
    await press([TAB]);
    await focusIs((f) => !f.inEditor && f.inDrawer, "out of the editor, still in the drawer");
    equal(await shownText(".cm-content"), "int main() {\t\treturn 0;}");
    // Out of the editor, Escape closes the drawer and drops the edit without asking.
    await press([ESCAPE]);
    await page.gone(".drawer-panel");
    equal((await page.all(".confirm-box")).length, 0, "questions asked on dropping the edit");
    equal(readFileSync(file, "utf8"), "int main() {\n\treturn 0;\n}\n", "the file after the dropped edit");

    await openInEditor("tabs.c");
    await page.until(async () => (await page.all(".cm-line")).length > 1, "the file's lines");
    equal(await shownText(".cm-content"), "int main() {\treturn 0;}", "the reopened file");
    await page.click((await page.all(".cm-line"))[1]);
    await press([END, TAB]);
    await page.until(
      async () => (await shownText(".cm-content")) === "int main() {\t\treturn 0;}",
      "one more tab on line 2 again",
    );
    await page.click((await page.all(".cm-line"))[0]);
    await page.keys("s", { ctrl: true });
    await page.gone(".drawer-panel");
    await page.until(
      async () => readFileSync(file, "utf8") === "int main() {\n\t\treturn 0;\n}\n",
      () => `the saved file to have a tab more, not ${JSON.stringify(readFileSync(file, "utf8"))}`,
    );
  },

  async "Escape in the host-key question rejects the key, as its close symbol does"() {
    const { page } = run;
    run.other = await new Sshd().start({ port: 2201 });
    await addHost(page, { group: "Kb Alpha", name: "kb-other", port: 2201 });
    if ((await page.allByText("kb-other", "span")).length === 0) await page.clickText("Kb Alpha", "span");
    await page.clickText("kb-other", "span");
    await page.text("Verify Unknown SSH Host Key", "h2");
    await focusIs((f) => f.inHostKey, "in the host-key question");
    await press([ESCAPE]);
    await page.gone('[aria-labelledby="host-key-heading"]');
    let tabs = null;
    await page.until(
      async () => (tabs = await sessionTabs()).names.includes("kb-other"),
      () => `a tab of kb-other: ${JSON.stringify(tabs)}`,
    );
    await page.until(
      async () =>
        run.session.execute(
          `return [...document.querySelectorAll(".session-tab")].some((t) =>
             t.querySelector(".session-tab__name").textContent === "kb-other" &&
             t.querySelector(".status-dot").className.includes("status-dot--failed"));`,
        ),
      "the rejected session's tab to turn failed",
    );
    equal(run.other.sessionProcesses(), 0, "the rejected server runs a session");
  },

  async "Enter and Space on a focused session tab make it the active tab"() {
    const { page } = run;
    let tabs = await sessionTabs();
    ok(tabs.names.includes("kb-box") && tabs.active === "kb-other", JSON.stringify(tabs));
    await tabToSessionTab("kb-box");
    await press([ENTER]);
    await page.until(
      async () => (tabs = await sessionTabs()).active === "kb-box",
      () => `Enter to make kb-box active: ${JSON.stringify(tabs)}`,
    );
    await page.typeCommand(0, "echo selected-by-enter");
    await page.waitForTerminal(0, /^selected-by-enter$/m, "the selected tab's shell");
    await tabToSessionTab("kb-other");
    await press([" "]);
    await page.until(
      async () => (tabs = await sessionTabs()).active === "kb-other",
      () => `Space to make kb-other active: ${JSON.stringify(tabs)}`,
    );
  },
};
