// Sessions as a person meets them after a start: the first connection's output and status,
// the first drag of a tab past another, Ctrl+K over a focused terminal, closing the first pane
// of a split, and a host-key question that the person takes longer than the connect limit to
// answer (the attempt ends, the key is kept for the next), and the host's dot in the tree once
// a new session of it connects after an earlier one failed.
import { equal, ok } from "../assert.mjs";
import { addHost, quickConnect } from "../library.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const run = { sshd: null, slow: null, session: null, page: null };

const PROMPT = /\$ ?$/m;

async function tabDots() {
  return run.session.execute(
    `return [...document.querySelectorAll(".session-tab .status-dot")].map((d) => d.className);`,
  );
}

async function tabsConnected() {
  let dots = [];
  await run.page.until(
    async () => {
      dots = await tabDots();
      return dots.length > 0 && dots.every((c) => c.includes("status-dot--connected"));
    },
    () => `the tabs to turn connected: ${dots}`,
  );
}

/** The host row of the tree that shows the name. */
async function hostRow(name) {
  const rows = await run.session.execute(
    `return [...document.querySelectorAll(".host-row")].filter((r) => r.querySelector(".host-name")?.textContent === arguments[0]);`,
    [name],
  );
  if (rows.length === 0) throw new Error(`no host row shows ${name}`);
  return rows[0];
}

const tabOrder = () =>
  run.session.execute(`return [...document.querySelectorAll(".session-tab")].map((t) => t.dataset.tabId);`);

const hostRowDot = (name) =>
  run.session.execute(
    `return [...document.querySelectorAll(".host-row")].find((r) => r.querySelector(".host-name")?.textContent === arguments[0])
       ?.querySelector(".status-dot").dataset.status ?? null;`,
    [name],
  );

async function showHost(name) {
  const { page } = run;
  if ((await page.allByText(name, "span")).length === 0) await page.clickText("Quick Connect", "span");
  await page.clickText(name, "span");
}

export async function teardown() {
  await run.session?.end();
  await run.sshd?.stop();
  await run.slow?.stop();
}

export const cases = {
  async "the first connection after a start shows the shell's first output and turns connected"({
    session,
    desktop,
    binary,
  }) {
    run.sshd = await new Sshd().start();
    run.session = session;
    let page = (run.page = new Page(session));
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the shell's prompt");

    await run.session.end();
    run.session = await desktop.launch(binary);
    await run.session.waitForPage();
    page = run.page = new Page(run.session);
    await page.clickText("Quick Connect", "span");
    await page.clickCss(".host-row");
    await page.waitForTerminal(0, PROMPT, "the first prompt of the first connection after the start");
    await tabsConnected();
    const hostDot = await run.session.execute(`return document.querySelector(".host-row .status-dot").dataset.status;`);
    ok(!/connecting/.test(hostDot), `the host's dot is ${hostDot}`);
  },

  async "the first drag of a tab after a start moves it past the next tab"() {
    const { page, session } = run;
    // A double click on a host that has a connected session opens another.
    await page.doubleClick(await page.css(".host-row"));
    await page.until(async () => (await tabOrder()).length === 2, "a second tab");
    await page.waitForTerminal(0, PROMPT, "the second tab's prompt");
    const [first, second] = await tabOrder();
    const [from, to] = await page.all(".session-tab");
    const width = await session.execute(`return arguments[0].getBoundingClientRect().width;`, [to]);
    // Pressed on the first tab, moved past the drag's start distance, dropped on the second.
    await page.pointer(from, [
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: from, x: 12, y: 0, duration: 100 },
      { type: "pointerMove", origin: to, x: Math.floor(width / 4), y: 0, duration: 300 },
      { type: "pause", duration: 100 },
      { type: "pointerUp", button: 0 },
    ]);
    let order = [];
    await page.until(
      async () => {
        order = await tabOrder();
        return order[0] === second && order[1] === first;
      },
      () => `the tabs to swap places: ${order} (before ${first},${second})`,
    );
    await page.clickCss(`.session-tab[data-tab-id="${second}"] [title="Close session"]`);
    await page.until(async () => (await tabOrder()).length === 1, "the second tab to close");
    await page.clickCss(".session-tab");
  },

  async "Ctrl+K toggles the palette while a terminal has the focus"() {
    const { page } = run;
    const screens = await page.all(".tab-container:not(.tab-container--hidden) .xterm-screen");
    await page.click(screens[0]);
    await page.keys("k", { ctrl: true });
    await page.css(".palette-panel");
    await page.keys("k", { ctrl: true });
    await page.gone(".palette-panel");
    await page.typeCommand(0, "echo still-$((4+4))");
    await page.waitForTerminal(0, /^still-8$/m, "the shell still taking commands");
  },

  async "closing the first pane of a split keeps the tab listed, selectable and closable"() {
    const { page } = run;
    await page.clickText("Split Horizontally", "button");
    await page.click(await page.waitFor(() => page.all(".host-picker__entry"), "the picker's entries"));
    await page.until(async () => (await page.terminals()).length === 2, "a second pane");
    await page.waitForTerminal(1, PROMPT, "the second pane's prompt");
    const closeButtons = await page.allByText("Close Pane", "button");
    await page.click(closeButtons[0]);
    await page.until(async () => (await page.terminals()).length === 1, "one pane left");
    equal((await page.all(".session-tab")).length, 1, "the tab is no longer listed");
    await page.clickCss(".session-tab");
    await page.typeCommand(0, "echo left-$((5+5))");
    await page.waitForTerminal(0, /^left-10$/m, "the remaining pane's output");
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
    await page.until(async () => run.sshd.sessionProcesses() === 0, "the server's sessions to end");
  },

  async "a host-key question answered after 20 seconds ends its attempt but stores the key for the next"() {
    const { page } = run;
    run.slow = await new Sshd().start({ port: 2200 });
    await addHost(page, { group: "Quick Connect", name: "Slow Answer", port: 2200 });
    await showHost("Slow Answer");
    await page.text("Verify Unknown SSH Host Key", "h2");
    await sleep(20000);
    await page.clickText("Trust & Connect", "button");
    await page.gone('[role="dialog"]');
    equal(await page.textOf(await page.css(".terminal-pane__overlay p")), "Connection timeout after 15 seconds");
    await page.clickCss('[title="Close session"]');
    await page.clickFound(() => hostRow("Slow Answer"));
    await page.waitForTerminal(0, PROMPT, "the prompt of the next session, with no question");
    equal((await page.all('[role="dialog"]')).length, 0, "a question for the stored key");
    await tabsConnected();
  },

  async "a host's dot turns green when a new session connects after its earlier session failed"() {
    const { page } = run;
    await run.slow.kill();
    let dots = [];
    await page.until(
      async () => (dots = await tabDots()).length === 1 && dots[0].includes("status-dot--failed"),
      () => `the dropped session's tab to turn red: ${dots}`,
    );
    equal(await hostRowDot("Slow Answer"), "offline");
    await run.slow.listen();
    await page.clickFound(() => hostRow("Slow Answer"));
    await page.until(
      async () => (dots = await tabDots()).length === 2 && dots[1].includes("status-dot--connected"),
      () => `a second tab to connect: ${dots}`,
    );
    await page.waitForTerminal(0, PROMPT, "the new session's prompt");
    let dot = "";
    await page.until(
      async () => (dot = await hostRowDot("Slow Answer")) === "connected",
      () => `the host's dot to turn connected while its first tab stays failed: ${dot}`,
    );
    ok((await tabDots())[0].includes("status-dot--failed"), "the failed tab is still there");
  },
};
