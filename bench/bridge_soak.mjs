// A long soak of the real window in a person's rhythm: hosts clicked after idle spells, two
// sessions streaming while their tabs are switched, splits up to four panes and their panes
// closed, tabs whose connection fails, the palette, a page reload, and a server frozen with
// SIGSTOP for 20 s with two sessions on it. It counts the deaths of the window process (and
// starts it again), the engine's reports on its standard error, and steps that went wrong.
// Usage: node bench/bridge_soak.mjs <path to tarvix> [minutes]   (as root; bench/bridge_soak.sh)
import { existsSync } from "node:fs";
import path from "node:path";
import { addHost } from "../tests/e2e/library.mjs";
import { enterOwnNetwork } from "../tests/e2e/own_network.mjs";
import { descendants, launchedBy } from "../tests/e2e/processes.mjs";
import {
  IDLE_MS,
  PROMPT,
  Page,
  answers,
  firstConnection,
  hostRound,
  openAnother,
  selectTab,
  showHosts,
  streamBoth,
  tabs,
} from "../tests/e2e/rhythm.mjs";
import { Sshd } from "../tests/e2e/sshd.mjs";
import { Desktop, sleep } from "../tests/e2e/webdriver.mjs";

enterOwnNetwork();

const binary = path.resolve(process.argv[2] ?? "build/tarvix");
const minutes = Number(process.argv[3] ?? 20);
// What the engine and the window layer say when something is wrong with them.
const ENGINE_REPORT =
  /CRITICAL|ASSERTION|released off the main thread|AddressSanitizer|runtime error|JSC|javascriptcore|WebKit.*(crash|terminated)|Segmentation/i;
const NOT_A_REPORT = /a11y|accessibility bus/;
const FROZEN_MS = 20000;
const FROZEN_PORT = 2200;
const NOWHERE_PORT = 2299;

const figures = { steps: {}, deaths: [], reports: [], failures: [], started: Date.now() };
const live = { desktop: null, session: null, page: null, pid: 0, sshd: null, frozen: null, round: 0 };

const elapsed = () => `${((Date.now() - figures.started) / 60000).toFixed(1)} min`;
const alive = () => live.pid > 0 && existsSync(`/proc/${live.pid}`);

async function launch() {
  live.session = await live.desktop.launch(binary);
  await live.session.waitForPage();
  live.page = new Page(live.session);
  live.pid = launchedBy(live.desktop.driver.pid, path.basename(binary));
}

/** Closes every tab, so that the next step starts from the welcome screen. */
async function closeTabs() {
  const { page } = live;
  await page.keys("\uE00C").catch(() => {});
  for (let i = 0; i < 8 && (await page.all(".session-tab")).length > 0; i++) {
    const left = (await page.all(".session-tab")).length;
    await page.clickCss('[title="Close session"]');
    await tabs(page, left - 1);
  }
}

/** Clicks the host whose name is shown, after opening its group. */
async function clickHost(name) {
  await showHosts(live.page);
  await live.page.clickText(name, "span");
}

const steps = {
  async "idle, then a host round"() {
    await sleep(IDLE_MS);
    await hostRound(live.page, ++live.round);
  },

  async "two sessions streaming while tabs switch"() {
    const { page } = live;
    await showHosts(page);
    await page.clickCss(".host-row");
    await page.waitForTerminal(0, PROMPT, "the first session's prompt");
    await openAnother(page, 2);
    await streamBoth(page, 6000);
    await closeTabs();
  },

  async "splits up to four panes, then closed one by one"() {
    const { page } = live;
    await showHosts(page);
    await page.clickCss(".host-row");
    await page.waitForTerminal(0, PROMPT, "the prompt");
    for (let panes = 2; panes <= 4; panes++) {
      await page.clickText("Split Horizontally", "button");
      await page.click(await page.waitFor(() => page.all(".host-picker__entry"), "the picker's entries"));
      await page.until(async () => (await page.terminals()).length === panes, `${panes} panes`);
      await page.waitForTerminal(panes - 1, PROMPT, `pane ${panes}'s prompt`);
    }
    await page.typeCommand(3, "echo fourth-$((2+2))");
    await page.waitForTerminal(3, /^fourth-4$/m, "the fourth pane's answer");
    for (let panes = 4; panes > 1; panes--) {
      await page.clickFound(async () => (await page.allByText("Close Pane", "button"))[0]);
      await page.until(async () => (await page.terminals()).length === panes - 1, `${panes - 1} panes`);
    }
    await answers(page, "one-pane-left");
    await closeTabs();
  },

  async "a tab whose connection fails, closed"() {
    const { page } = live;
    await clickHost("Nowhere Box");
    await page.css(".session-tab .status-dot--failed", 60000);
    await closeTabs();
  },

  async "the palette opened, searched and closed"() {
    const { page } = live;
    await page.keys("k", { ctrl: true });
    await page.until(
      () =>
        live.session.execute("return document.activeElement?.placeholder === 'Search hosts by name or hostname...';"),
      "the palette's search field",
    );
    await page.keys("Frozen");
    await page.css(".palette-row.highlighted");
    await page.keys("\uE00C");
    await page.gone(".palette-panel");
  },

  async "a page reload"() {
    await live.session.execute("location.reload();");
    await sleep(500);
    await live.session.waitForPage();
    live.page = new Page(live.session);
    await live.page.text("Quick Connection", "label");
  },

  async "a server frozen for 20 s with two sessions on it"() {
    const { page } = live;
    await clickHost("Frozen Box");
    await page.waitForTerminal(0, PROMPT, "the frozen server's first prompt");
    await showHosts(page);
    await page.doubleClick(await page.text("Frozen Box", "span"));
    await tabs(page, 2);
    await page.waitForTerminal(0, PROMPT, "the frozen server's second prompt");
    live.frozen.signal("SIGSTOP");
    await page.typeCommand(0, "echo typed-while-frozen");
    await sleep(FROZEN_MS);
    live.frozen.signal("SIGCONT");
    for (const tab of [1, 0]) {
      await selectTab(page, tab);
      await answers(page, `thawed-${tab}`);
    }
    await closeTabs();
  },
};

// Weights: the idle round and the streams are the rhythm; the rest come now and then.
const mix = [
  ...Array(4).fill("idle, then a host round"),
  ...Array(2).fill("two sessions streaming while tabs switch"),
  "splits up to four panes, then closed one by one",
  "a tab whose connection fails, closed",
  "the palette opened, searched and closed",
  "a page reload",
  "a server frozen for 20 s with two sessions on it",
];

async function setUp() {
  live.sshd = await new Sshd().start();
  live.frozen = await new Sshd().start({ port: FROZEN_PORT });
  live.frozen.signal = (signal) => {
    for (const pid of [live.frozen.child.pid, ...descendants(live.frozen.child.pid)]) {
      try {
        process.kill(pid, signal);
      } catch {
        // Gone meanwhile.
      }
    }
  };
  live.desktop = await new Desktop().start({ watch: ENGINE_REPORT });
  await launch();
  const { page } = live;
  await firstConnection(page);
  await closeTabs();
  await addHost(page, { group: "Quick Connect", name: "Frozen Box", port: FROZEN_PORT });
  await clickHost("Frozen Box");
  await page.clickText("Trust & Connect", "button");
  await page.waitForTerminal(0, PROMPT, "the frozen server's prompt");
  await closeTabs();
  await addHost(page, { group: "Quick Connect", name: "Nowhere Box", port: NOWHERE_PORT });
}

await setUp();
const end = figures.started + minutes * 60000;
// Every step comes once in order first, then the mix is drawn at random.
const order = [...Object.keys(steps)];
for (let i = 0; i < order.length || Date.now() < end; i++) {
  const name = i < order.length ? order[i] : mix[Math.floor(Math.random() * mix.length)];
  figures.steps[name] = (figures.steps[name] ?? 0) + 1;
  try {
    await steps[name]();
  } catch (e) {
    if (!alive()) {
      figures.deaths.push(`${elapsed()}: during "${name}"`);
      console.log(`death at ${elapsed()} during "${name}"`);
      await live.session.end();
      await launch();
      continue;
    }
    figures.failures.push(`${elapsed()}: "${name}": ${String(e?.message ?? e).split("\n")[0]}`);
    console.log(`step failed at ${elapsed()}: ${name}: ${String(e?.message ?? e).split("\n")[0]}`);
    await closeTabs().catch(async () => {
      await live.session.execute("location.reload();").catch(() => {});
      await live.session.waitForPage().catch(() => {});
    });
  }
  if (!alive()) {
    figures.deaths.push(`${elapsed()}: after "${name}"`);
    await live.session.end();
    await launch();
  }
}
figures.reports = live.desktop.watched.filter((line) => !NOT_A_REPORT.test(line));
await live.session.end();
await live.desktop.stop();
await live.sshd.stop();
await live.frozen.stop();

const total = Object.values(figures.steps).reduce((a, b) => a + b, 0);
console.log(`soak of ${elapsed()}: ${total} steps`);
for (const [name, count] of Object.entries(figures.steps)) console.log(`  ${count} × ${name}`);
console.log(`window-process deaths: ${figures.deaths.length}`);
for (const d of figures.deaths) console.log(`  ${d}`);
console.log(`engine reports: ${figures.reports.length}`);
for (const r of figures.reports.slice(0, 20)) console.log(`  ${r}`);
console.log(`steps that went wrong: ${figures.failures.length}`);
for (const f of figures.failures) console.log(`  ${f}`);
process.exit(figures.deaths.length === 0 ? 0 : 1);
