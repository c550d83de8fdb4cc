// A person's rhythm in the window, shared by the cases and the soak: hosts clicked, commands
// typed, tabs switched and closed, and quiet spells.
import { Page } from "./page.mjs";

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

export { Page };
