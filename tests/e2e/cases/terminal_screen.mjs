// What programs ask of the terminal, from a real OpenSSH server on loopback, as the library
// does it: an emoji takes the two columns the server's own cursor report counts, a repeat runs
// on into the next lines, the cursor takes the shape and blink a program sets, and a hundred
// thousand combining marks on one character leave every tab answering.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { equal, equalDeep, ok } from "../assert.mjs";
import { connectToLoopback } from "../library.mjs";
import { Page } from "../page.mjs";
import { PROMPT, selectTab, showHosts, tabs } from "../rhythm.mjs";
import { Sshd } from "../sshd.mjs";
import { sleep } from "../webdriver.mjs";

const run = { sshd: null, page: null, dir: null };
// The visible tab's focused terminal's cursor, as a selector in page scripts.
const CURSOR = JSON.stringify(".tab-container:not(.tab-container--hidden) .xterm-rows.xterm-focus .xterm-cursor");
// Longer than a whole blink (shown, then hidden, half a second each).
const WATCH_MS = 2200;
// A page that answers takes milliseconds, also on a busy machine; one still drawing the marks
// took minutes.
const ANSWER_MS = 5000;
const MARKS = 100000;

export async function teardown() {
  await run.sshd?.stop();
  if (run.dir) rmSync(run.dir, { recursive: true, force: true });
}

/** A file the server's user can read. */
function serverFile(name, bytes) {
  run.dir ??= mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-screen-"));
  chmodSync(run.dir, 0o755);
  const file = path.join(run.dir, name);
  writeFileSync(file, bytes, { mode: 0o644 });
  return file;
}

/** Watches the cursor for a while: its shape, and whether it was drawn and hidden in turn. */
async function watchCursor(page) {
  await page.session.execute(`
    window.__cursor = [];
    window.__cursorDone = false;
    const frame = () => {
      const cursor = document.querySelector(${CURSOR});
      if (cursor) {
        const style = getComputedStyle(cursor);
        const shape = ["block", "bar", "underline"].find((s) => cursor.classList.contains("xterm-cursor-" + s));
        const shown = shape === "block" ? style.backgroundColor !== "rgba(0, 0, 0, 0)"
          : shape === "bar" ? style.boxShadow !== "none" : style.borderBottomStyle !== "hidden";
        window.__cursor.push([shape, shown, cursor.getAnimations().length]);
      }
      if (!window.__cursorDone) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);`);
  await sleep(WATCH_MS);
  const frames = await page.session.execute("window.__cursorDone = true; return window.__cursor;");
  return {
    shapes: [...new Set(frames.map(([shape]) => shape))],
    shown: [...new Set(frames.map(([, shown]) => shown))].sort(),
    animations: Math.max(0, ...frames.map(([, , n]) => n)),
  };
}

export const cases = {
  async "an emoji takes the two columns that the server's own cursor report counts"({ session }) {
    const page = (run.page = new Page(session));
    run.sshd = await new Sshd().start();
    await connectToLoopback(page);
    // The shell reads the terminal's answer to its cursor report without showing it.
    await page.typeCommand(
      0,
      `clear; printf 'a\\360\\237\\230\\200'; IFS= read -rs -d R -p $'\\e[6n' at; echo " column-\${at##*;}"`,
    );
    const shown = await page.waitForTerminal(0, /column-\d+$/m, "the column the server was told");
    equal(/column-(\d+)$/m.exec(shown)[1], "4");
    ok(/^a\u{1f600} column-4$/mu.test(shown), shown);
  },

  async "a repeat past the line's end runs on into the next lines"() {
    const page = run.page;
    await page.typeCommand(
      0,
      `clear; c=$(tput cols); printf "%$((c-4))sx\\e[5b|\\n=\\e[%db|\\n" "" $((2*c+c/2-1)); echo columns-$c`,
    );
    const shown = await page.waitForTerminal(0, /^columns-\d+$/m, "the output after the repeats");
    const cols = Number(/^columns-(\d+)$/m.exec(shown)[1]);
    const lines = shown.split("\n");
    const at = lines.findIndex((l) => l.endsWith("xxxx"));
    ok(at >= 0, shown);
    equalDeep(lines.slice(at, at + 5), [
      `${" ".repeat(cols - 4)}xxxx`,
      "xx|",
      "=".repeat(cols),
      "=".repeat(cols),
      `${"=".repeat(Math.floor(cols / 2))}|`,
    ]);
  },

  async "the cursor takes the shape and the blink that a program sets, steady ones staying drawn"() {
    const page = run.page;
    // What each setting gives: its shape, and whether it blinks.
    const settings = [
      ["\\e[2 q", "block", false],
      ["\\e[3 q", "underline", true],
      ["\\e[4 q", "underline", false],
      ["\\e[5 q", "bar", true],
      ["\\e[6 q", "bar", false],
      ["\\e[0 q", "block", true],
      ["\\e[?12l", "block", false],
      ["\\e[?12h\\e[1 q", "block", true],
    ];
    for (const [i, [sequence, shape, blinks]] of settings.entries()) {
      await page.typeCommand(0, `clear; printf '${sequence}'; echo set-${i}`);
      await page.waitForTerminal(0, new RegExp(`^set-${i}\\n.*\\$ ?$`, "m"), `the prompt after ${sequence}`);
      const seen = await watchCursor(page);
      equalDeep(seen.shapes, [shape], `the shape after ${sequence}`);
      equalDeep(seen.shown, blinks ? [false, true] : [true], `drawn and hidden after ${sequence}`);
      // The blink never runs the engine's animation clock.
      equal(seen.animations, 0, `animations after ${sequence}`);
    }
    await page.typeCommand(0, "clear; printf '\\e[0 q'");
  },

  async "a hundred thousand marks on one character leave both tabs answering"({ session }) {
    const page = run.page;
    const file = serverFile("marks", Buffer.from(`e${"\u0301".repeat(MARKS)}\n`, "utf8"));
    await showHosts(page);
    await page.doubleClick(await page.css(".host-row"));
    await tabs(page, 2);
    await page.waitForTerminal(0, PROMPT, "the second tab's prompt");

    await selectTab(page, 0);
    await page.typeCommand(0, `clear; cat ${file}; echo next-$((6*7))`);
    const shown = await page.waitForTerminal(0, /^next-42$/m, "the output of the command after cat");
    // The cell keeps its first marks.
    ok(/^e\u0301{10}$/m.test(shown), JSON.stringify(shown.slice(0, 80)));
    const started = Date.now();
    await session.execute("return 1;");
    const answered = Date.now() - started;
    console.log(`note: the page answered ${answered} ms after the marks' output was drawn`);
    ok(answered < ANSWER_MS, `the page answered after ${answered} ms`);

    await selectTab(page, 1);
    await page.typeCommand(0, "echo other-$((3*3))");
    await page.waitForTerminal(0, /other-9/, "the second tab's output");
  },
};
