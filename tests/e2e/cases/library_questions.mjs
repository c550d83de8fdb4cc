// The library as a person handles it from the welcome screen and the sidebar: the shortcut
// hints and Ctrl+N, the question before a host or a group with hosts is deleted (Enter there
// answers Cancel), and Edit Host, which shows a host's group instead of offering another.
import { equal, ok } from "../assert.mjs";
import { addGroup, addHost } from "../library.mjs";
import { ENTER, Page } from "../page.mjs";

const GROUP = "Asked Group";
const run = { page: null };

/** Presses Enter where the focus is. */
async function pressEnter() {
  const focused = await run.page.session.cmd("GET", "/element/active");
  await run.page.session.cmd("POST", `/element/${Object.values(focused)[0]}/value`, { text: ENTER });
}

/** Opens the context menu of the sidebar row that shows `name` and picks `item`. */
async function fromMenu(name, item) {
  const { page } = run;
  await page.rightClick(await page.text(name, "span"));
  await page.clickText(item, "button");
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

  async "Delete Host asks first, naming the host; Enter answers Cancel"() {
    const { page } = run;
    // Both hosts before any right click: the driver types capitals as small letters after one.
    await addGroup(page, GROUP);
    await addHost(page, { group: GROUP, name: "Asked Host" });
    await addHost(page, { group: GROUP, name: "Kept Host" });
    await page.clickText(GROUP, "span");
    await fromMenu("Asked Host", "Delete Host");
    equal(await page.textOf(await page.css(".confirm-box .confirm-message")), 'Delete the host "Asked Host"?');
    await pressEnter();
    await page.gone(".confirm-box");
    await page.text("Asked Host", "span");
    await fromMenu("Asked Host", "Delete Host");
    await page.click(await page.css(".confirm-box .confirm-yes"));
    await page.until(async () => (await page.allByText("Asked Host", "span")).length === 0, "the host to go");
    equal((await page.all(".session-tab")).length, 0, "tabs opened");
  },

  async "Delete Group on a group with hosts asks first; Enter answers Cancel"() {
    const { page } = run;
    await fromMenu(GROUP, "Delete Group");
    ok((await page.textOf(await page.css(".confirm-box .confirm-message"))).includes(GROUP));
    await pressEnter();
    await page.gone(".confirm-box");
    await page.text(GROUP, "span");
    await page.text("Kept Host", "span");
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
};
