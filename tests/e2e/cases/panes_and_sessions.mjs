// Terminal panes as a person works in them: a new session's terminal takes the keyboard, a
// split and a closed neighbour keep a pane's screen, scrollback and cursor, a failed host's
// retry opens a new tab beside the failed one, the bar over a pane keeps its figures beside
// its buttons at small window sizes while the sharing controls float at the pane's top right,
// a failed pane's box fits a low pane of a split, and the bar keeps its last figures once its
// session has ended.
import { equal, ok } from "../assert.mjs";
import { addHost, quickConnect } from "../library.mjs";
import { ENTER, Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";
import { resizeTo } from "../window.mjs";

const PROMPT = /\$ ?$/m;
const LATE_PORT = 2201;
// Nothing listens here.
const DEAD_PORT = 2203;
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
// the bar's edges or lies under one of its buttons, and where the sharing controls lie in the
// pane.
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
  const controls = pane.querySelector(".share-controls");
  const share = [...controls.querySelectorAll("button")].find((b) => b.textContent === "Share Session");
  return {
    figures: figures.length,
    hidden,
    shareInBar: bar.contains(share),
    shareTop: Math.round(rect(controls).top - rect(pane).top),
    shareRight: Math.round(rect(pane).right - rect(controls).right),
    shareOnTop: document.elementFromPoint((rect(share).left + rect(share).right) / 2, (rect(share).top + rect(share).bottom) / 2) === share,
  };`;

/** The host picker's entry of the host named `name`, once it shows. */
const pickerEntry = (name) =>
  run.page.waitFor(
    () =>
      run.page.session.execute(
        `return [...document.querySelectorAll(".host-picker__entry")].filter((e) => e.textContent.startsWith(arguments[0]));`,
        [name],
      ),
    `the picker's entry of ${name}`,
  );

/** The last tab of the strip that shows `name`. */
const lastTabNamed = (name) =>
  run.page.waitFor(
    () =>
      run.page.session.execute(
        `return [...document.querySelectorAll(".session-tab__name")].filter((n) => n.textContent === arguments[0]).slice(-1);`,
        [name],
      ),
    `a tab of ${name}`,
  );

/** The text of the shown tab's first stats bar, figures aside. */
const shownBar = () =>
  run.page.session.execute(`return document.querySelector(arguments[0] + " .stats-bar__figures").textContent;`, [
    SHOWN,
  ]);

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

  async "a host that was never connected has the red dot; failed, its bar waits for figures; Retry opens a new tab beside the failed one"() {
    const { page } = run;
    await addHost(page, { group: "Quick Connect", name: "Late Server", port: LATE_PORT });
    await page.clickText("Quick Connect", "span");
    const dot = () =>
      page.session.execute(
        `return [...document.querySelectorAll(".host-row")].find((r) => r.textContent.includes("Late Server"))
           ?.querySelector(".status-dot").dataset.status;`,
      );
    equal(await dot(), "offline");
    await page.clickText("Late Server", "span");
    await page.text("Connection Failed", "h3");
    equal(await shownBar(), "Connecting infrastructure stats...");
    equal(await dot(), "offline");

    run.late = await new Sshd().start({ port: LATE_PORT });
    await page.clickText("Retry Connection", "button");
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the retried session's prompt");
    equal(await tabsNamed("Late Server"), 2, "tabs of the retried host");
    equal((await page.all(`${SHOWN} .terminal-pane__overlay`)).length, 0, "overlays in the new tab");
    await page.until(async () => (await dot()) === "connected", "the host's dot to turn green");
    await page.keys(`echo retried-$((40+4))${ENTER}`);
    await page.waitForTerminal(0, /^retried-44$/m, "the keys typed into the retried session");
    // The failed tab stays as it was.
    const failed = await page.session.execute(
      `return [...document.querySelectorAll(".tab-container--hidden .terminal-pane__overlay h3")].map((h) => h.textContent);`,
    );
    equal(failed.join(), "Connection Failed", "the failed tab's overlay");
  },

  async "the stats bar keeps every figure beside its buttons; the sharing controls float at the pane's top right"() {
    const { page, session } = { page: run.page, session: run.page.session };
    const floating = (seen, size) => {
      equal(seen.shareInBar, false, `the share button in the stats bar at ${size}`);
      equal([seen.shareTop, seen.shareRight].join(), "46,16", `the sharing controls' offsets at ${size}`);
      equal(seen.shareOnTop, true, `the share button covered at ${size}`);
    };
    await resizeTo(session, 950, 700);
    const narrow = await barLayout();
    floating(narrow, "950 px");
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
      floating(seen, `${width}×${height}`);
    }
    await page.clickText("Explorer", "button");
  },

  async "a failed pane's box fits a low pane of a split of three rows, its button reachable"() {
    const { page, session } = { page: run.page, session: run.page.session };
    await resizeTo(session, 900, 600);
    await addHost(page, { group: "Quick Connect", name: "Dead Server", port: DEAD_PORT });
    // Late Server above, two failed panes of Dead Server below it.
    for (const pane of [0, 1]) {
      const splits = await page.all(`${SHOWN} .stats-bar .stats-bar__button:not(.stats-bar__button--close)`);
      await page.click(splits[pane]);
      await page.clickFound(() => pickerEntry("Dead Server"));
      await page.until(async () => (await shownPanes()) === pane + 2, `${pane + 2} panes`);
    }
    await page.until(
      async () => (await page.all(`${SHOWN} .terminal-pane__overlay`)).length === 2,
      "both low panes to fail",
    );
    await page.settled();
    const boxes = await session.execute(
      `
      const rect = (el) => el.getBoundingClientRect();
      const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
      const frame = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
      return [...document.querySelectorAll(arguments[0] + " .terminal-pane")]
        .filter((pane) => pane.querySelector(".terminal-pane__overlay"))
        .map((pane) => {
          const box = pane.querySelector(".terminal-pane__overlay-box");
          const button = box.querySelector("button");
          const b = rect(button);
          return {
            paneHeight: Math.round(rect(pane).height),
            boxInPane: inside(rect(box), rect(pane)),
            buttonInWindow: inside(b, frame),
            buttonOnTop: document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2) === button,
          };
        });`,
      [SHOWN],
    );
    for (const box of boxes) {
      const where = `in a pane ${box.paneHeight} px high`;
      equal(box.boxInPane, true, `the box inside its pane ${where}`);
      equal(box.buttonInWindow, true, `the button inside the window ${where}`);
      equal(box.buttonOnTop, true, `the button uncovered ${where}`);
    }
    const retries = await page.allByText("Retry Connection", "button");
    const before = await tabsNamed("Dead Server");
    await page.click(retries[retries.length - 1]);
    await page.until(async () => (await tabsNamed("Dead Server")) === before + 1, "a new tab of the retried host");
  },

  async "a bar keeps its last figures once its session has ended"() {
    const { page } = run;
    // The retried session's tab, the later of the two.
    await page.clickFound(() => lastTabNamed("Late Server"));
    await page.css(`${SHOWN} .stats-bar__meter`);
    await run.late.kill();
    await page.css(`${SHOWN} .terminal-pane__overlay`);
    const figures = () =>
      page.session.execute(
        `return [...document.querySelectorAll(arguments[0] + " .terminal-pane .stats-bar__meter")].map((m) => m.textContent).join(" ");`,
        [SHOWN],
      );
    const shown = await figures();
    ok(/CPU.*RAM.*DISK/.test(shown), `the figures once the session ended: ${shown}`);
    // The next poll fails and leaves them as they are.
    await sleep(11000);
    equal(await figures(), shown, "the figures after a failed poll");
  },
};
