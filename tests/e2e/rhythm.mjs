// A person's rhythm in the window, shared by the cases and the soak: hosts clicked, commands
// typed, tabs switched and closed, and quiet spells.
import { quickConnect } from "./library.mjs";
import { Page } from "./page.mjs";
import { SSH_PASSWORD, SSH_USER } from "./sshd.mjs";
import { sleep } from "./webdriver.mjs";

export const PROMPT = /\$ ?$/m;
// Past the web engine's idle time for a script context (about 10 s).
export const IDLE_MS = 11500;
// A few seconds of output in bursts, then a line that says it ended.
export const STREAM = "for i in $(seq 1 60); do seq 1 3000; sleep 0.15; done; echo stream-done-$((6*7))";
export const STREAM_DONE = /^stream-done-42$/m;

/** Opens the host's group when its rows are folded away. */
export async function showHosts(page) {
  if ((await page.all(".host-row")).length === 0) await page.clickText("Quick Connect", "span");
}

/** Selects the tab at `index`, as a person clicks it. */
export async function selectTab(page, index) {
  await page.whenReady(async () => page.click((await page.all(".session-tab"))[index]));
}

/** Waits until `count` tabs are listed. */
export async function tabs(page, count) {
  await page.until(async () => (await page.all(".session-tab")).length === count, `${count} tabs`);
}

/** The host's row, a command and its answer, the tab closed: one round of work. */
export async function hostRound(page, n) {
  await showHosts(page);
  await page.clickCss(".host-row");
  await page.waitForTerminal(0, PROMPT, `the prompt of round ${n}`);
  await page.typeCommand(0, `echo round-${n}-$((${n}*7))`);
  await page.waitForTerminal(0, new RegExp(`^round-${n}-${n * 7}$`, "m"), `the answer of round ${n}`);
  await page.clickCss('[title="Close session"]');
  await page.text("Quick Connection", "label");
}

/** Double-clicks the host's row, which opens one more session, and waits for its prompt. */
export async function openAnother(page, count) {
  await showHosts(page);
  await page.doubleClick(await page.css(".host-row"));
  await tabs(page, count);
  await page.waitForTerminal(0, PROMPT, `the prompt of tab ${count}`);
}

/** Types a command into the shown tab's first pane and waits for its answer. */
export async function answers(page, tag) {
  await page.typeCommand(0, `echo ${tag}-$((3*3))`);
  await page.waitForTerminal(0, new RegExp(`^${tag}-9$`, "m"), `the answer to ${tag}`);
}

/** The welcome screen's quick connection to the test server, its key trusted; waits for the prompt. */
export async function firstConnection(page) {
  await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
  await page.clickText("Trust & Connect", "button");
  await page.waitForTerminal(0, PROMPT, "the first prompt");
}

/** With two tabs open and the second shown: both stream while their tabs are switched for
 *  `switchMs`; waits for the end of both streams. */
export async function streamBoth(page, switchMs) {
  await page.typeCommand(0, STREAM);
  await selectTab(page, 0);
  await page.typeCommand(0, STREAM);
  const until = Date.now() + switchMs;
  for (let tab = 1; Date.now() < until; tab = 1 - tab) {
    await selectTab(page, tab);
    await sleep(200);
  }
  for (const tab of [0, 1]) {
    await selectTab(page, tab);
    await page.waitForTerminal(0, STREAM_DONE, `the end of tab ${tab + 1}'s stream`);
  }
}

export { Page };
