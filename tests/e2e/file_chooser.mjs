// The system's file chooser as a person answers it: found by its title on the test display,
// focused, and given key presses.
import { execFileSync } from "node:child_process";
import { sleep } from "./webdriver.mjs";

function xdotool(desktop, args) {
  return execFileSync("xdotool", args, {
    env: { ...process.env, DISPLAY: `:${desktop.display}` },
    encoding: "utf8",
  }).trim();
}

/** Waits for the chooser titled `title`, focuses it and presses the keys; a key given as { text } types that text. */
export async function answerChooser(desktop, title, keys) {
  let id = "";
  for (let i = 0; i < 100 && !id; i++) {
    try {
      id = xdotool(desktop, ["search", "--onlyvisible", "--name", `^${title}$`]).split("\n")[0];
    } catch {
      await sleep(100);
    }
  }
  if (!id) throw new Error(`no file chooser titled ${title}`);
  xdotool(desktop, ["windowfocus", "--sync", id]);
  await sleep(300);
  for (const k of keys) {
    xdotool(desktop, typeof k === "string" ? ["key", k] : ["type", "--delay", "20", k.text]);
    await sleep(200);
  }
}
