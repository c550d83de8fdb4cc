// Terminal panes as a person works in them: a new session's terminal takes the keyboard, a
// split and a closed neighbour keep a pane's screen, scrollback and cursor, a failed host's
// retry takes the failed pane's place, and the bar over a pane keeps its figures and the
// share button off the terminal text at small window sizes.
import { equal, ok } from "../assert.mjs";
import { addHost, quickConnect } from "../library.mjs";
import { ENTER, Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { resizeTo } from "../window.mjs";

const PROMPT = /\$ ?$/m;
const LATE_PORT = 2201;
const SHIFT = "\uE008";
const PAGE_UP = "\uE00E";
const SHOWN = ".tab-container:not(.tab-container--hidden)";
const run = { sshd: null, late: null, page: null };

export async function teardown() {
  await run.sshd?.stop();
  await run.late?.stop();
}

const shownPanes = async () => (await run.page.terminals()).length;

/** How many tabs of the strip show `name`. */
async function tabsNamed(name) {
  return run.page.session.execute(
    `return [...document.querySelectorAll(".session-tab__name")].filter((n) => n.textContent === arguments[0]).length;`,
    [name],
  );
}

/** Key presses with Shift held, into whatever has the focus. */
async function shiftKeys(key, times) {
  const presses = [{ type: "keyDown", value: SHIFT }];
  for (let i = 0; i < times; i++) presses.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
  presses.push({ type: "keyUp", value: SHIFT });
  await run.page.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: presses }] });
  await run.page.session.cmd("DELETE", "/actions");
}

// What covers what in the shown tab's active pane: each figure of its stats bar that is cut by
// the bar's edges or lies under one of its buttons, and whether the share button covers the
// terminal's screen.
const BAR_LAYOUT = `
  const pane = document.querySelector(arguments[0] + " .terminal-pane--active");
  const rect = (el) => el.getBoundingClientRect();
  const meets = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
  const bar = pane.querySelector(".stats-bar");
  const box = pane.querySelector(".stats-bar__figures");
  const buttons = [...bar.querySelectorAll("button")].map(rect);
  const figures = [...box.querySelectorAll(".stats-bar__meter, .stats-bar__uptime")];
  const hidden = figures
    .filter((f) => !inside(rect(f), rect(box)) || !inside(rect(f), rect(pane)) || buttons.some((b) => meets(rect(f), b)))
    .map((f) => f.textContent);
  const share = [...bar.querySelectorAll("button")].find((b) => b.textContent === "Share Session");
  return {
    figures: figures.length,
    hidden,
    shareOverTerminal: share ? meets(rect(share), rect(pane.querySelector(".xterm-screen"))) : null,
  };`;

async function barLayout() {
  const { page } = run;
  await page.css(`${SHOWN} .terminal-pane--active .stats-bar__meter`);
  // The bar and the terminal settle into the new size first.
  await page.settled();
  return page.session.execute(BAR_LAYOUT, [SHOWN]);
}

export const cases = {
  async "a new session's terminal takes the keyboard: after a host-key question and after the palette's Enter"({
    session,
  }) {
    run.sshd = await new Sshd().start();
    const page = (run.page = new Page(session));
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the shell's prompt");
    await page.keys(`echo typed-$((20+1))${ENTER}`);
    await page.waitForTerminal(0, /^typed-21$/m, "the keys typed without a click");

    await page.keys("k", { ctrl: true });
    // The palette's field takes the keyboard a moment after the palette shows, as a person sees it.
    await page.until(
      () => session.execute("return document.activeElement?.placeholder === 'Search hosts by name or hostname...';"),
      "the palette's search field",
    );
    await page.keys(`127.0.0${ENTER}`);
    await page.until(async () => (await page.all(".session-tab")).length === 2, "a second tab");
    await page.waitForTerminal(0, PROMPT, "the second session's prompt");
    await page.keys(`echo second-$((30+2))${ENTER}`);
    await page.waitForTerminal(0, /^second-32$/m, "the keys typed into the second session without a click");
  },

  async "a split and the closing of the new pane keep the first pane's screen, scrollback and cursor"() {
    const { page } = run;
    await page.keys(`seq 1 90; echo marker-$((6*7))${ENTER}`);
    await page.waitForTerminal(0, /^marker-42\n.*\$ ?$/m, "the marker and the prompt after it");

    await page.clickCss(`${SHOWN} .stats-bar__button`);
    await page.click(await page.waitFor(() => page.all(".host-picker__entry"), "the picker's entries"));
    await page.until(async () => (await shownPanes()) === 2, "a second pane");
    await page.waitForTerminal(1, PROMPT, "the new pane's prompt");
    await page.waitForTerminal(0, /^marker-42$/m, "the first pane's screen after the split");
    // The new pane has the keyboard.
    await page.keys(`echo lower-$((2*3))${ENTER}`);
    await page.waitForTerminal(1, /^lower-6$/m, "the keys typed into the new pane");

    const closeButtons = await page.all(`${SHOWN} .stats-bar__button--close`);
    await page.click(closeButtons[1]);
    await page.until(async () => (await shownPanes()) === 1, "one pane left");
    await page.waitForTerminal(0, /^marker-42$/m, "the first pane's screen after its neighbour closed");
    // Its cursor is where it was: the next command follows the last prompt.
    await page.typeCommand(0, "echo after-$((1+2))");
    await page.waitForTerminal(
      0,
      /^marker-42\n.*\$ echo after-\$\(\(1\+2\)\)\nafter-3$/m,
      "the command after the prompt",
    );
    // Its scrollback still holds the first lines.
    await shiftKeys(PAGE_UP, 6);
    await page.waitForTerminal(0, /^1\n2\n3$/m, "the first lines of the scrollback");
  },

  async "a host that was never connected has a neutral dot; failed, its bar says so; Retry takes the failed tab's place"() {
    const { page } = run;
    await addHost(page, { group: "Quick Connect", name: "Late Server", port: LATE_PORT });
    await page.clickText("Quick Connect", "span");
    const dot = () =>
      page.session.execute(
        `return [...document.querySelectorAll(".host-row")].find((r) => r.textContent.includes("Late Server"))
           ?.querySelector(".status-dot").dataset.status;`,
      );
    equal(await dot(), "idle");
    await page.clickText("Late Server", "span");
    await page.text("Connection Failed", "h3");
    await page.text("Not connected", "span");
    equal(await dot(), "offline");

    run.late = await new Sshd().start({ port: LATE_PORT });
    await page.clickText("Retry Connection", "button");
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the retried session's prompt");
    await page.gone(".terminal-pane__overlay");
    equal(await tabsNamed("Late Server"), 1, "tabs of the retried host");
    await page.keys(`echo retried-$((40+4))${ENTER}`);
    await page.waitForTerminal(0, /^retried-44$/m, "the keys typed into the retried session");
  },

  async "the stats bar keeps every figure beside its buttons and the share button off the terminal"() {
    const { page, session } = { page: run.page, session: run.page.session };
    await resizeTo(session, 950, 700);
    const narrow = await barLayout();
    equal(narrow.shareOverTerminal, false, "the share button covers the terminal at 950 px");
    equal(narrow.hidden.length, 0, `figures hidden at 950 px: ${narrow.hidden}`);

    await page.clickText("Explorer", "button");
    await page.css(".infra");
    for (const [width, height] of [
      [900, 600],
      [1200, 800],
    ]) {
      await resizeTo(session, width, height);
      const seen = await barLayout();
      ok(seen.figures === 4, `${seen.figures} figures at ${width}×${height}`);
      equal(seen.hidden.length, 0, `figures hidden at ${width}×${height}: ${seen.hidden}`);
      equal(seen.shareOverTerminal, false, `the share button covers the terminal at ${width}×${height}`);
    }
    await page.clickText("Explorer", "button");
  },
};
