// Sessions started and ended in a storm, against real OpenSSH servers on loopback: hundreds of
// connects and disconnects at once through the page's bridge (to a refused port, and to a
// server whose host-key question is still open), a reload while answers and events are on
// their way, then sessions opened and closed by clicks while their events arrive. The window
// must come through it answering, and no engine object may be let go off the main thread.
import net from "node:net";
import { equal, equalDeep, ok } from "../assert.mjs";
import { addGroup, addHost } from "../library.mjs";
import { Page } from "../page.mjs";
import { Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

// What the program writes when an engine object is released on the wrong thread.
const OFF_MAIN = /released off the main thread/;
export const desktopOptions = { watch: OFF_MAIN };

const STORM_SECONDS = 15;
// Then one session at a time: each answer comes alone, right after its session's events.
const ALONE_SECONDS = 10;
const WAVE = 100;
const PROMPT = /\$ ?$/m;

const run = { page: null, sshd: null, asking: null, dropping: null, hosts: null };

export async function teardown() {
  await run.sshd?.stop();
  await run.asking?.stop();
  run.dropping?.close();
}

/** A server on `port` that answers every connection with a line that is no SSH and hangs up:
 *  each attempt fails, and the session retries until it gives up. */
function droppingServer(port) {
  return new Promise((resolve, reject) => {
    const server = net.createServer((socket) => socket.end("not an ssh server\r\n"));
    server.on("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

/** The ids of the library's hosts, by name, as the backend lists them. */
async function hostIds(session) {
  const tree = await session.invoke("get_groups_tree", {});
  ok(tree.ok, tree.error);
  const ids = {};
  const walk = (nodes) => {
    for (const node of nodes) {
      for (const host of node.hosts) ids[host.name] = host.id;
      walk(node.children);
    }
  };
  walk(tree.value);
  return ids;
}

const byXpath = (session, xpath) => session.cmd("POST", "/elements", { using: "xpath", value: xpath });

/** The host row of the sidebar that shows `name`. */
const hostRow = (name) =>
  `//div[contains(@class,'host-row')][.//span[@class='host-name' and normalize-space(.)='${name}']]`;
/** The tabs of the strip whose sessions are named `name`. */
const tabsOf = (name) =>
  `//div[contains(@class,'session-tab')][.//span[@class='session-tab__name' and normalize-space(.)='${name}']]`;

async function tabCount(session, name) {
  return (await byXpath(session, tabsOf(name))).length;
}

/** Clicks × on the first tab of a session named `name` and waits until that tab has gone (a
 *  tab stays until the backend has answered its disconnect). */
async function closeTab(page, name) {
  const tab = await page.waitFor(() => byXpath(page.session, tabsOf(name)), `a tab of ${name}`);
  const id = await page.session.cmd("GET", `/element/${Object.values(tab)[0]}/attribute/data-tab-id`);
  const close = `//div[@data-tab-id='${id}']//button[@title='Close session']`;
  await page.clickFound(() => page.waitFor(() => byXpath(page.session, close), `the close button of ${name}`));
  await page.until(
    async () => (await byXpath(page.session, `//div[@data-tab-id='${id}']`)).length === 0,
    `the tab of ${name} to close`,
  );
}

/** Answers every host-key question the window shows: the storm's own server is rejected. */
async function answerQuestions(page, trustedHost) {
  for (;;) {
    const shown = await page.session.execute(
      `const d = document.querySelector('[role="dialog"][aria-labelledby="host-key-heading"]');
       return d ? d.querySelector("strong")?.textContent ?? "" : null;`,
    );
    if (shown === null) return;
    await page.clickText(shown === trustedHost ? "Trust & Connect" : "Reject & Disconnect", "button");
    await sleep(100);
  }
}

// The storm as the page makes it: waves of connects each followed at once by a disconnect,
// a few sessions disconnected while their host-key question is open, and chains that
// disconnect a few milliseconds after each connect, until the time is up; then a single
// chain. Every call counts.
const STORM = `
  const [refused, asking, seconds, aloneSeconds, wave, done] = arguments;
  const b = window.__TARVIX_BRIDGE__;
  const end = Date.now() + seconds * 1000;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const counts = { calls: 0, answered: 0, failed: [], questions: 0 };
  const call = (cmd, args) => {
    counts.calls++;
    return b.invoke(cmd, args).then(
      (value) => { counts.answered++; return value; },
      (error) => { counts.answered++; counts.failed.push(cmd + ": " + error); throw error; });
  };
  const asked = new Map();
  const questioned = new Set();
  b.listen("ssh-host-key-verify", (e) => {
    counts.questions++;
    questioned.add(e.payload.session_id);
    asked.get(e.payload.session_id)?.();
  });
  const cycle = async (hostId, pause) => {
    const info = await call("connect_ssh", { hostId });
    if (pause) await sleep(pause);
    await call("disconnect_ssh", { sessionId: info.id });
  };
  const whileQuestionOpen = async () => {
    const info = await call("connect_ssh", { hostId: asking });
    if (!questioned.has(info.id)) await new Promise((r) => { asked.set(info.id, r); setTimeout(r, 2000); });
    await call("disconnect_ssh", { sessionId: info.id });
  };
  const waves = async () => {
    while (Date.now() < end) {
      const all = Array.from({ length: wave }, () => cycle(refused, 0));
      all.push(whileQuestionOpen(), whileQuestionOpen());
      await Promise.allSettled(all);
    }
  };
  const chain = async (until) => {
    while (Date.now() < until) await cycle(refused, 5).catch(() => undefined);
  };
  Promise.allSettled([waves(), chain(end), chain(end), chain(end)])
    .then(() => chain(Date.now() + aloneSeconds * 1000))
    .then(() => done(counts));`;

export const cases = {
  async "a library of a reachable server, a refused port and a server that asks about its key"({ session }) {
    const page = (run.page = new Page(session));
    await session.cmd("POST", "/timeouts", { script: (STORM_SECONDS + ALONE_SECONDS + 60) * 1000 });
    run.sshd = await new Sshd().start();
    run.asking = await new Sshd().start({ port: 2222, extraConfig: ["MaxStartups 500"] });
    run.dropping = await droppingServer(2223);
    await addGroup(page, "Storm");
    await addHost(page, { group: "Storm", name: "Storm OK" });
    await addHost(page, { group: "Storm", name: "Storm Refused", port: 1 });
    await addHost(page, { group: "Storm", name: "Storm Asks", port: 2222 });
    await addHost(page, { group: "Storm", name: "Storm Drops", port: 2223 });
    run.hosts = await hostIds(session);
    equal(Object.keys(run.hosts).length, 4);
  },

  async "hundreds of concurrent connects and disconnects are all answered"({ session }) {
    const { hosts } = run;
    const counts = await session.executeAsync(STORM, [
      hosts["Storm Refused"],
      hosts["Storm Asks"],
      STORM_SECONDS,
      ALONE_SECONDS,
      WAVE,
    ]);
    equalDeep(counts.failed, []);
    equal(counts.answered, counts.calls);
    // At least one whole wave, however busy the machine.
    ok(counts.calls >= 2 * WAVE, `only ${counts.calls} calls`);
    ok(counts.questions > 0, "no host-key question was asked");
  },

  async "a reload while answers and events are on their way leaves a working page"({ session }) {
    const { hosts } = run;
    await session.execute(
      `const [hostId, wave] = arguments;
       const b = window.__TARVIX_BRIDGE__;
       window.__stormReloaded = false;
       for (let i = 0; i < wave; i++) {
         b.invoke("connect_ssh", { hostId }).then((info) => b.invoke("disconnect_ssh", { sessionId: info.id })).catch(() => undefined);
       }
       setTimeout(() => location.reload(), 0);`,
      [hosts["Storm Refused"], 2 * WAVE],
    );
    await run.page.until(
      () =>
        session.execute(
          "return window.__stormReloaded === undefined && document.readyState === 'complete' && !!window.__TARVIX_BRIDGE__;",
        ),
      "the reloaded page",
    );
    equal((await session.invoke("disconnect_ssh", { sessionId: "no-such-session" })).ok, true);
    // Unfolds the group when the fresh page shows it folded.
    await run.page.text("Storm", "span");
    await run.page.settled();
    if ((await run.page.all(".host-row")).length === 0) await run.page.clickText("Storm", "span");
    await run.page.css(".host-row");
  },

  async "sessions opened and closed by clicks while their events arrive"({ session }) {
    const { page } = run;
    const click = (name) => page.clickFound(() => page.waitFor(() => byXpath(session, hostRow(name)), name));
    // Three sessions of the server that hangs up, two closed at once while they retry; one of
    // the refused port, closed right after its failure was reported.
    for (let i = 0; i < 3; i++) await click("Storm Drops");
    await page.until(
      async () => (await tabCount(session, "Storm Drops")) === 3,
      "three tabs of the server that hangs up",
    );
    await closeTab(page, "Storm Drops");
    await closeTab(page, "Storm Drops");
    await click("Storm Refused");
    await closeTab(page, "Storm Refused");
    equal(await tabCount(session, "Storm Drops"), 1);

    // A real shell meanwhile, its key trusted by a click; questions the storm left open are rejected.
    await click("Storm OK");
    await page.until(
      async () => {
        await answerQuestions(page, "127.0.0.1:22");
        return PROMPT.test((await page.terminals())[0] ?? "");
      },
      "the shell's prompt",
      30000,
    );
    await page.typeCommand(0, "echo storm-$((6*7))");
    await page.waitForTerminal(0, /^storm-42$/m, "the command's output");
    await closeTab(page, "Storm OK");
    await page.until(async () => run.sshd.sessionProcesses() === 0, "the server's session to end", 15000);

    // The last session of the server that hangs up gives up; its tab is closed by a click.
    await page.clickFound(() => page.waitFor(() => byXpath(session, tabsOf("Storm Drops")), "the last tab"));
    await page.text("Connection Failed", "h3", 30000);
    await closeTab(page, "Storm Drops");
    await page.until(async () => (await page.all(".session-tab")).length === 0, "every tab to close");
  },

  async "afterwards the program answers and let no engine object go off the main thread"({ session, desktop }) {
    const hosts = await hostIds(session);
    equalDeep(Object.keys(hosts).sort(), ["Storm Asks", "Storm Drops", "Storm OK", "Storm Refused"]);
    await run.page.clickFound(() =>
      run.page.waitFor(() => byXpath(session, hostRow("Storm Refused")), "the refused host"),
    );
    await run.page.until(async () => (await tabCount(session, "Storm Refused")) === 1, "a tab opened by a click");
    await closeTab(run.page, "Storm Refused");
    equalDeep(desktop.watched, []);
  },
};
