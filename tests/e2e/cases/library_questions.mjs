// The library as a person handles it from the welcome screen and the sidebar: the shortcut
// hints and Ctrl+N, Delete Host and Delete Group, which delete at once without a question, an
// emptied Port field, which the form sends as 0, and Edit Host, which shows a host's group
// instead of offering another.
import { equal } from "../assert.mjs";
import { addGroup, addHost, fillHostForm } from "../library.mjs";
import { SSH_USER } from "../sshd.mjs";
import { Page } from "../page.mjs";

const GROUP = "Asked Group";
const BACKSPACE = "\uE003";
const run = { page: null };

/** Opens the context menu of the sidebar row that shows `name` and picks `item`. */
async function fromMenu(name, item) {
  const { page } = run;
  await page.rightClick(await page.text(name, "span"));
  await page.clickText(item, "button");
}

/** Expands the group unless it is expanded. */
async function openGroup() {
  const expanded = await run.page.session.execute(
    `return [...document.querySelectorAll(".group-row")]
       .find((r) => r.querySelector(".group-name")?.textContent === arguments[0])?.getAttribute("aria-expanded");`,
    [GROUP],
  );
  if (expanded !== "true") await run.page.clickText(GROUP, "span");
}

export const cases = {
  async "the welcome screen names Ctrl for its shortcuts, and Ctrl+N opens the new-host form"({ session }) {
    const page = (run.page = new Page(session));
    await page.text("Ctrl K", "kbd");
    await page.text("Ctrl N", "kbd");
    equal((await page.allByText("⌘ N", "kbd")).length, 0);
    await page.keys("n", { ctrl: true });
    await page.css('.drawer-panel input[placeholder="Primary App Server"]');
    await page.clickCss(".drawer-close");
    await page.gone(".drawer-panel");
  },

  async "an emptied Port field is sent as 0 and the host is saved with it"() {
    const { page } = run;
    // Every name typed before any right click: the driver types capitals as small letters after one.
    await addGroup(page, GROUP);
    await fillHostForm(page, { group: GROUP, name: "Portless Host" });
    // Emptied as a person does: select it all and delete it.
    await page.click(await page.css('input[type="number"]'));
    await page.keys("a", { ctrl: true });
    await page.keys(BACKSPACE);
    await page.clickCss('form.drawer-form button[type="submit"]');
    await page.gone(".drawer-panel");
    await openGroup();
    const row = await page.text("Portless Host", "span");
    const address = await page.session.execute(
      `return arguments[0].closest(".host-row").querySelector(".host-address").textContent;`,
      [row],
    );
    equal(address, `${SSH_USER}@127.0.0.1:0`);
  },

  async "Delete Host deletes the host at once, without a question"() {
    const { page } = run;
    await addHost(page, { group: GROUP, name: "Gone Host" });
    await addHost(page, { group: GROUP, name: "Kept Host" });
    await openGroup();
    await fromMenu("Gone Host", "Delete Host");
    await page.until(async () => (await page.allByText("Gone Host", "span")).length === 0, "the host to go");
    equal((await page.all(".confirm-box")).length, 0, "questions asked");
    await page.text("Kept Host", "span");
    equal((await page.all(".session-tab")).length, 0, "tabs opened");
  },

  async "Edit Host shows the group, offers no other, and says that hosts move by dragging"() {
    const { page } = run;
    await fromMenu("Kept Host", "Edit Host");
    await page.text("Hosts move between groups by dragging them in the sidebar.", "span");
    equal(await page.property(await page.css('.drawer-panel [data-testid="host-group"]'), "textContent"), GROUP);
    equal((await page.all(".drawer-panel .select-trigger")).length, 0, "a group drop-down is offered");
    await page.clickCss(".drawer-close");
    await page.gone(".drawer-panel");
  },

  async "Delete Group on a group with hosts deletes it and its hosts at once, without a question"() {
    const { page } = run;
    await fromMenu(GROUP, "Delete Group");
    await page.until(async () => (await page.allByText(GROUP, "span")).length === 0, "the group to go");
    equal((await page.all(".confirm-box")).length, 0, "questions asked");
    equal((await page.allByText("Kept Host", "span")).length, 0, "rows of the group's host");
  },
};
