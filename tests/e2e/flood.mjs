// What the heavy-output case and its benchmark share: the flood, the prompt, Ctrl+C timed
// until the prompt is back, and the program's process tree to weigh.
import { launchedBy } from "./processes.mjs";

export const FLOOD = "cat /dev/zero | base64";
export const PROMPT = /\$ ?$/m;
export const MEMORY_BOUND_MB = 150;
export const CTRL_C_LIMIT_MS = 2000;

/** The program's process under the desktop's WebDriver. */
export const programPid = (desktop) => launchedBy(desktop.driver.pid, "tarvix");

/** The last non-empty line of a pane's terminal. */
export async function lastLine(page, pane) {
  const lines = ((await page.terminals())[pane] ?? "").split("\n").filter((l) => l !== "");
  return lines[lines.length - 1] ?? "";
}

/** Presses Ctrl+C in the focused terminal; the milliseconds until the pane's prompt is drawn again. */
export async function interrupt(page, pane, timeoutMs = 20000) {
  const started = Date.now();
  await page.keys("c", { ctrl: true });
  await page.until(async () => PROMPT.test(await lastLine(page, pane)), "the prompt after Ctrl+C", timeoutMs);
  return Date.now() - started;
}
