// Live sharing between two real windows, each the real program on a desktop of its own with
// its own user, through the relay stand-in behind the cloud stand-in's TLS origin: the host
// shares a shell on a real sshd from the pane's sharing controls, the guest joins by code
// from the welcome screen and from the join screen, sees output typed after the join and
// types into the host's shell only while the host allows it.
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { signIn } from "../account.mjs";
import { equal, equalDeep, ok } from "../assert.mjs";
import { FLOOD, interrupt } from "../flood.mjs";
import { connectToLoopback } from "../library.mjs";
import { pickOption } from "../native_select.mjs";
import { OutsideServices } from "../outside_services.mjs";
import { TOKEN_LIFETIME_S } from "../../../ui/tests/shared/fakeFrontendApi.mjs";
import { Page } from "../page.mjs";
import { launchedBy, treePss } from "../processes.mjs";
import { screenBox, screenPixels } from "../screen.mjs";
import { Sshd } from "../sshd.mjs";
import { Desktop, sleep } from "../webdriver.mjs";

const HOST_EMAIL = "ada@example.com";
const HOST_NAME = "Ada Lovelace";
const GUEST_EMAIL = "grace@example.com";
const GUEST_NAME = "Grace Hopper";
const run = {
  services: null,
  dir: null,
  launch: null,
  sshd: null,
  host: null,
  guest: null,
  second: null,
  code: null,
  drawn: {},
};

export async function prepare({ binary }) {
  run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-live-sharing-"));
  run.services = await new OutsideServices().start(run.dir);
  run.services.api.addUser(HOST_EMAIL, {
    firstName: "Ada",
    lastName: "Lovelace",
  });
  run.services.api.addUser(GUEST_EMAIL, {
    firstName: "Grace",
    lastName: "Hopper",
  });
  run.launch = {
    binary: path.join(path.dirname(binary), "fixtures", "tarvix_trusting"),
    args: ["--automation", `--trust-certificate=${run.services.certificateFile}`],
  };
  return {
    desktopOptions: { extraEnv: run.services.proxyEnv },
    ...run.launch,
    finish: async () => {
      await run.services.stop();
      rmSync(run.dir, { recursive: true, force: true });
    },
  };
}

export async function teardown() {
  if (run.second?.session) await run.second.session.end();
  if (run.second?.desktop) await run.second.desktop.stop();
  await run.sshd?.stop();
}

const relay = () => run.services.relay;
/** The program under the desktop's WebDriver: the one that trusts the stand-ins. */
const programPid = (desktop) => launchedBy(desktop.driver.pid, path.basename(run.launch.binary));
const GUEST_HEADER = "LIVE PAIR DEBUGGING (GUEST)";
const FLOOD_SECONDS = 20;
// Growth without limit: the flood's second half holds much more than its first, or a program
// takes more than a machine can spare.
const RUNAWAY_GROWTH = 1.5;
const RUNAWAY_SLACK_MB = 100;
const RUNAWAY_MB = 1024;
const PING_MS = 25_000;
// A timer fires late on a busy machine, never early; the relay's clock reads the arrival, from
// the moment it accepted the socket, a little before the page sees it open.
const PING_EARLY_MS = 250;
const PING_LATE_MS = 5_000;

/** The host pane's room code, as shown beside "Code:". */
async function shownCode(page) {
  return page.textOf(await page.css(".share-controls__code"));
}

/** Waits until the relay has the host's room open under `code`; the host's connection. */
async function hostRoom(code) {
  await run.host.until(async () => relay().open("host", code).length === 1, `the host in room ${code}`);
  return relay().open("host", code)[0];
}

/** Presses Share Session and waits until the relay has the new room; its code. */
async function share(page) {
  await page.clickText("Share Session", "button");
  await page.text("Stop Sharing", "button");
  const code = await shownCode(page);
  await hostRoom(code);
  return code;
}

/** Joins `code` from the welcome screen's "Live Pair Debugging" box, typed as given. */
async function joinFromWelcome(page, typed) {
  await page.text("Live Pair Debugging");
  await page.fill(await page.css("input.welcome__code"), typed);
  await page.clickText("Join Session", "button");
  await page.text(GUEST_HEADER);
}

/** Closes the shown tab (the guest's pseudo-session) and waits for the welcome screen. */
async function closeTab(page) {
  await page.clickCss('.session-tab button[title="Close session"]');
  await page.text("Live Pair Debugging");
}

/** The guest's joined connection in the room, once the relay has it. */
async function guestIn(code) {
  await run.guest.until(async () => relay().open("guest", code).length === 1, `the guest in room ${code}`);
  return relay().open("guest", code)[0];
}

const MODE_SELECT = ".share-controls__live select";
const MODE_LABELS = { "view-only": "View Only", "full-access": "Full Access" };

/** The mode in force as the host's page holds it: the selector's value. */
const modeInForce = () => run.host.session.execute("return document.querySelector(arguments[0]).value;", [MODE_SELECT]);

/** What the screen shows inside the mode selector's box (its border and arrow left out). */
async function drawnMode() {
  const el = await run.host.css(MODE_SELECT);
  return screenPixels(
    run.host.session.desktop,
    await screenBox(run.host.session.desktop, run.host.session, el, {
      inset: 3,
      right: 12,
    }),
  );
}

/** Waits until the selector is drawn as the mode in force, `mode`, as it was seen drawn before. */
async function untilDrawn(mode) {
  await run.host.until(async () => (await modeInForce()) === mode, `the mode ${mode} in force`);
  await run.host.until(
    async () => (await drawnMode()).equals(run.drawn[mode]),
    `the selector drawn as "${MODE_LABELS[mode]}"`,
  );
}

/** Clicks the guest's terminal and types a command there. */
const guestTypes = (command) => run.guest.typeCommand(0, command);

/** The keys the relay has passed on from the guest of `code`, joined. */
function guestKeysAtRelay(code) {
  const texts = relay().of("guest", code).at(-1)?.texts ?? [];
  return texts
    .map((t) => JSON.parse(t))
    .filter((f) => f.event === "guest-input")
    .map((f) => f.payload.data)
    .join("");
}

/** Waits until the relay has passed the guest's keys of `command` and Enter on to the host. */
async function relayed(code, command) {
  await run.guest.until(async () => guestKeysAtRelay(code).includes(`${command}\r`), `"${command}" at the relay`);
}

/** Types `count` keys into the host's shell one by one; the milliseconds from each key's press on
 *  the host to its echo on the guest's screen, sorted. The two pages read one system clock. */
async function typedEcho(count) {
  await run.host.session.execute(`
    window.__pressed = [];
    document.addEventListener("keydown", (e) => e.key === "q" && window.__pressed.push(performance.timeOrigin + performance.now()), true);`);
  await run.guest.session.execute(`
    window.__echoed = [];
    const rows = document.querySelector(".tab-container:not(.tab-container--hidden) .xterm-rows");
    new MutationObserver(() => {
      const seen = (rows.textContent.match(/q/g) ?? []).length;
      while (window.__echoed.length < seen) window.__echoed.push(performance.timeOrigin + performance.now());
    }).observe(rows, { subtree: true, childList: true, characterData: true });`);
  await run.host.click((await run.host.all(".xterm-screen"))[0]);
  for (let i = 1; i <= count; i++) {
    await run.host.keys("q");
    await run.guest.until(
      async () => (await run.guest.session.execute("return window.__echoed.length;")) >= i,
      `echo ${i}`,
    );
  }
  const [pressed, echoed] = [
    await run.host.session.execute("return window.__pressed;"),
    await run.guest.session.execute("return window.__echoed;"),
  ];
  await run.host.keys("u", { ctrl: true });
  return pressed.map((t, i) => Math.round(echoed[i] - t)).sort((a, b) => a - b);
}

export const cases = {
  async "a signed-out host who presses Share Session is sent to sign in, and signs in there"({ session }) {
    const host = (run.host = new Page(session));
    run.sshd = await new Sshd().start();
    await connectToLoopback(host);
    await host.clickText("Share Session", "button");
    await host.text("Welcome Back", "h3");
    equal(relay().connections.length + relay().refusals.length, 0);
    equal((await host.allByText("Stop Sharing", "button")).length, 0);
    await signIn(host, run.services.api, HOST_EMAIL, HOST_NAME, {
      opened: true,
    });
  },

  async "a signed-out guest who joins is asked to sign in, and nothing reaches the relay"() {
    const desktop = await new Desktop().start({
      extraEnv: run.services.proxyEnv,
    });
    run.second = { desktop };
    run.second.session = await desktop.launch(run.launch.binary, run.launch.args);
    await run.second.session.waitForPage();
    const guest = (run.guest = new Page(run.second.session));
    await joinFromWelcome(guest, "ABCDEFGHJKLMNPQRSTUV");
    await guest.text("Please sign in to join a live Pair Debugging session", "p");
    equal(relay().connections.length + relay().refusals.length, 0);
    await closeTab(guest);
    await signIn(guest, run.services.api, GUEST_EMAIL, GUEST_NAME);
  },

  async "a share from the pane's sharing controls opens a room as host with the user's token, in View Only beside the code"() {
    const code = (run.code = await share(run.host));
    ok(/^[A-HJ-NP-Z2-9]{20}$/.test(code), code);
    const room = await hostRoom(code);
    equal(room.protocols[0], "tarvix-auth");
    equal(run.services.api.userOfToken(room.protocols[1])?.email, HOST_EMAIL);
    equal(await modeInForce(), "view-only");
    // The mode is shown right after the code.
    const shown = await run.host.session.execute(
      `const code = document.querySelector(".share-controls__code");
       return code.nextElementSibling.textContent;`,
    );
    ok(shown.startsWith("View Only"), shown);
    run.drawn["view-only"] = await drawnMode();
  },

  async "the guest joins from the welcome screen by the code in lower case and sees what is typed after"() {
    const code = run.code;
    await run.host.typeCommand(0, "echo before-$((3*3))");
    await run.host.waitForTerminal(0, /^before-9$/m, "the host's output before the join");
    await joinFromWelcome(run.guest, code.toLowerCase());
    await run.guest.text(`Shared [${code}]`, "span");
    const room = await guestIn(code);
    equal(run.services.api.userOfToken(room.protocols[1])?.email, GUEST_EMAIL);
    await run.host.typeCommand(0, "echo shared-$((6*7))");
    await run.guest.waitForTerminal(0, /^shared-42$/m, "the host's output on the guest's screen");
    // Only output made after the join: not the shell's first lines, nor what came before.
    const guestScreen = (await run.guest.terminals())[0];
    ok(!guestScreen.includes("Last login") && !guestScreen.includes("before-9"), guestScreen);
    const echoes = await typedEcho(20);
    console.log(`note: typed echo on the guest's screen: median ${echoes[10]} ms, slowest ${echoes.at(-1)} ms of 20`);
  },

  async "in View Only the guest's keys are dropped; in Full Access they run"({ desktop }) {
    const code = run.code;
    await guestTypes("echo dropped-$((2*3))");
    await relayed(code, "echo dropped-$((2*3))");
    await pickOption(run.host, desktop, MODE_SELECT, "full-access", "option");
    equal(await modeInForce(), "full-access");
    // Right after the first pick the selector is drawn anew, as it is once drawn for any reason.
    await run.host.until(
      async () => !(await drawnMode()).equals(run.drawn["view-only"]),
      `the selector drawn anew for "Full Access"`,
    );
    const drawnAtOnce = await drawnMode();
    await guestTypes("echo ran-$((4*5))");
    // The earlier keys came before these on the same socket: the host has dropped them by now.
    await run.host.waitForTerminal(0, /^ran-20$/m, "the guest's command's output on the host");
    await run.guest.waitForTerminal(0, /^ran-20$/m, "the guest's command's output on the guest");
    const hostScreen = (await run.host.terminals())[0];
    ok(!hostScreen.includes("dropped"), hostScreen);
    await run.host.click((await run.host.all(".xterm-screen"))[0]);
    run.drawn["full-access"] = await drawnMode();
    ok(drawnAtOnce.equals(run.drawn["full-access"]), "Full Access was drawn otherwise once drawn anew");
  },

  async "Stop Sharing ends the guest's view with the host's departure; a new share starts in View Only"() {
    const first = run.code;
    equal(await modeInForce(), "full-access");
    await run.host.clickText("Stop Sharing", "button");
    await run.host.text("Share Session", "button");
    equal((await run.host.all(".share-controls__code")).length, 0);
    await run.guest.text("Host ended the shared session", "p");
    await run.guest.text("Disconnected", "h3");
    await run.host.until(async () => relay().open("host", first).length === 0, "the host's socket to close");

    const code = (run.code = await share(run.host));
    ok(code !== first, code);
    equal(await modeInForce(), "view-only");
    await untilDrawn("view-only");
  },

  async "the guest joins the new room from the join screen, and types only once the host allows it"() {
    const code = run.code;
    await closeTab(run.guest);
    await run.guest.clickText("Create or Join", "button");
    await run.guest.clickText("Join Shared Session", "button");
    await run.guest.fill(await run.guest.css("input.room-code"), code);
    await run.guest.clickCss('form.drawer-form button[type="submit"]');
    await run.guest.gone(".drawer-panel");
    await run.guest.text(GUEST_HEADER);
    await guestIn(code);
    await run.host.typeCommand(0, "echo again-$((8*8))");
    await run.guest.waitForTerminal(0, /^again-64$/m, "the host's output in the new room");
    await guestTypes("echo early-$((1+1))");
    await relayed(code, "echo early-$((1+1))");
    await pickOption(run.host, run.host.session.desktop, MODE_SELECT, "full-access", "option");
    await untilDrawn("full-access");
    await guestTypes("echo allowed-$((7*7))");
    await run.host.waitForTerminal(0, /^allowed-49$/m, "the guest's command on the host");
    const hostScreen = (await run.host.terminals())[0];
    ok(!hostScreen.includes("early"), hostScreen);
  },

  async "the guest's terminal answers none of the queries in the shared output; the host's answers its server"() {
    const code = run.code;
    equal(await modeInForce(), "full-access");
    const before = guestKeysAtRelay(code).length;
    // Device attributes (both kinds), the cursor's place and the status, a hundred times each;
    // the host's shell reads the answers that come back without showing them.
    await run.host.typeCommand(
      0,
      `printf '\\e[c\\e[>c\\e[6n\\e[5n%.0s' {1..100}; read -rs -t 3 -d x got; echo "answered-\${#got}"`,
    );
    const shown = await run.host.waitForTerminal(0, /^answered-\d+$/m, "the host's answers read by its shell");
    const answered = Number(/^answered-(\d+)$/m.exec(shown)[1]);
    ok(
      answered >= 100 * "\x1b[?1;2c\x1b[>0;276;0c\x1b[1;1R\x1b[0n".length,
      `the host's terminal answered ${answered} bytes`,
    );
    await run.guest.waitForTerminal(0, /^answered-\d+$/m, "the same output on the guest's screen");
    await guestTypes("echo typed-$((5*5))");
    await run.host.waitForTerminal(0, /^typed-25$/m, "the guest's command on the host");
    equal(guestKeysAtRelay(code).slice(before), "echo typed-$((5*5))\r");
  },

  async "a dropped relay socket shows the guest the lost connection and ends the host's share"() {
    const code = run.code;
    (await guestIn(code)).drop();
    await run.guest.text("Connection to host lost", "p");
    await run.guest.text("Disconnected", "h3");
    (await hostRoom(code)).drop();
    await run.host.text("Share Session", "button");
    equal((await run.host.all(".share-controls__code")).length, 0);
  },

  async "an expired token and a wrong code end in the lost connection; the host leaves the share without a word"() {
    await closeTab(run.guest);
    const code = (run.code = await share(run.host));
    const refused = relay().refusals.length;
    // The relay checks each token with the authentication stand-in at a time past its life.
    run.services.relayClockAheadMs = (TOKEN_LIFETIME_S + 60) * 1000;
    try {
      await joinFromWelcome(run.guest, code);
      await run.guest.text("Connection to host lost", "p");
      await run.guest.text("Disconnected", "h3");
      equal(relay().of("guest", code).length, 0);
      await closeTab(run.guest);
      await run.host.clickText("Stop Sharing", "button");
      await run.host.clickText("Share Session", "button");
      await run.host.until(async () => relay().refusals.length > refused + 1, "the relay to refuse the host");
      await run.host.text("Share Session", "button");
      equal((await run.host.all(".share-controls__code")).length, 0);
      equal((await run.host.all('[role="alert"]')).length, 0);
    } finally {
      run.services.relayClockAheadMs = 0;
    }
    const [guest, host] = relay().refusals.slice(refused);
    equalDeep(
      [guest, host].map((r) => [r.role, r.reason]),
      [
        ["guest", "token"],
        ["host", "token"],
      ],
    );
    // Each was the user's own token, good now: refused for its age alone.
    equal(run.services.api.userOfToken(guest.protocols[1])?.email, GUEST_EMAIL);
    equal(run.services.api.userOfToken(host.protocols[1])?.email, HOST_EMAIL);
    run.code = await share(run.host);
    await joinFromWelcome(run.guest, "ZZZZZZZZZZZZZZZZZZZZ");
    await run.guest.text("Connection to host lost", "p");
    const { room, role, reason } = relay().refusals.at(-1);
    equalDeep({ room, role, reason }, { room: "ZZZZZZZZZZZZZZZZZZZZ", role: "guest", reason: "room" });
    await closeTab(run.guest);
    await joinFromWelcome(run.guest, run.code);
    await guestIn(run.code);
    await pickOption(run.host, run.host.session.desktop, MODE_SELECT, "full-access", "option");
    await untilDrawn("full-access");
  },

  async "a flood on the shared terminal keeps both windows answering and their memory bounded"({ desktop }) {
    const guestDesktop = run.second.desktop;
    const programs = [
      ["host", programPid(desktop)],
      ["guest", programPid(guestDesktop)],
    ];
    await sleep(2000);
    const idle = programs.map(([, pid]) => treePss(pid).kib);
    await run.host.typeCommand(0, FLOOD);
    await run.guest.waitForTerminal(0, /^A{60,}$/m, "the flood on the guest's screen");
    const peaks = programs.map(() => [0, 0]);
    const began = Date.now();
    for (const end = began + FLOOD_SECONDS * 1000; Date.now() < end;) {
      const half = Date.now() - began < (FLOOD_SECONDS * 1000) / 2 ? 0 : 1;
      programs.forEach(([, pid], i) => (peaks[i][half] = Math.max(peaks[i][half], treePss(pid).kib)));
      await sleep(250);
    }
    // The guest's window answers while the flood pours in.
    await run.guest.clickText("Create or Join", "button");
    await run.guest.clickText("Join Shared Session", "button");
    await run.guest.clickCss(".drawer-panel button.drawer-close");
    await run.guest.gone(".drawer-panel");
    programs.forEach(([name], i) => {
      const [first, second] = peaks[i].map((kib) => (kib - idle[i]) / 1024);
      const over = `${name}: ${first.toFixed(1)} MB then ${second.toFixed(1)} MB over the idle ${(idle[i] / 1024).toFixed(1)} MB`;
      console.log(`note: flood peak, ${over}`);
      ok(second <= first * RUNAWAY_GROWTH + RUNAWAY_SLACK_MB, `memory kept growing during the flood: ${over}`);
      ok(Math.max(first, second) <= RUNAWAY_MB, `memory ran away during the flood: ${over}`);
    });
    await interrupt(run.host, 0);
    await run.host.typeCommand(0, "echo after-$((40+2))");
    await run.host.waitForTerminal(0, /^after-42$/m, "the command after the flood on the host");
    await run.guest.waitForTerminal(0, /^after-42\n.*\$$/m, "the command after the flood on the guest");
    const fit = (page) =>
      page.session.execute(`
        const pane = document.querySelector(".tab-container:not(.tab-container--hidden) .terminal-pane__screen");
        const screen = pane.querySelector(".xterm-screen").getBoundingClientRect();
        const box = pane.getBoundingClientRect();
        const style = getComputedStyle(pane);
        return { screen: screen.bottom, inner: box.bottom - parseFloat(style.paddingBottom) };`);
    // The terminal's grid, its bottom row with the prompt too, lies inside each pane's box.
    for (const [name, page] of [
      ["host", run.host],
      ["guest", run.guest],
    ]) {
      const box = await fit(page);
      ok(box.screen <= box.inner + 0.5, `the ${name}'s bottom row is cut off: ${JSON.stringify(box)}`);
    }
  },

  async "the drawn mode is the mode in force after each pick, by option, key and popup list"({ desktop }) {
    await untilDrawn("full-access");
    const picks = [
      ["popup", "view-only"],
      ["popup", "full-access"],
      ["option", "view-only"],
      ["option", "full-access"],
      ["keys", "view-only"],
      ["keys", "full-access"],
      ["popup", "view-only"],
    ];
    for (const [how, mode] of picks) {
      if (how === "keys") {
        // The selector takes the keyboard from the code beside it, as Tab moves it.
        await run.host.click(await run.host.css(".share-controls__code"));
        await run.host.keys("\uE004");
      }
      await pickOption(run.host, desktop, MODE_SELECT, mode, how);
      await untilDrawn(mode);
    }
  },

  async "host and guest ping the relay every 25 seconds while their sockets are open"() {
    const sockets = [
      ["host", await hostRoom(run.code)],
      ["guest", await guestIn(run.code)],
    ];
    for (const [name, socket] of sockets) {
      await run.host.until(async () => socket.pings.length >= 2, `two pings from the ${name}`, 3 * PING_MS);
      // Each ping on its beat from the opening: one late ping does not move the next.
      const offBeat = socket.pings.map((t, i) => t - socket.openedAt - (i + 1) * PING_MS);
      console.log(`note: the ${name}'s pings came ${offBeat.join(", ")} ms off their beats of ${PING_MS} ms`);
      ok(
        offBeat.every((off) => off >= -PING_EARLY_MS && off <= PING_LATE_MS),
        `the ${name}'s pings are not ${PING_MS} ms apart: ${offBeat} ms off their beats`,
      );
      // The relay's pongs left the socket open.
      equal(socket.closed, false);
    }
  },
};
