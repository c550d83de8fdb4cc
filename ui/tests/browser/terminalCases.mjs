// The terminal pane against counts of every size in a real browser engine: each sequence
// that takes a count, fed through the pane's output path with the counts 1, rows, rows+1,
// 65,535 and 2^31-1, leaves the screen as the count clamped to the screen does, and the
// page answers all along. And the terminal library drawn with and without the clamp: repeats
// and marks leave the same screen, but for the marks past a cell's limit.
import { deepStrictEqual as equalDeep, ok } from "node:assert/strict";
import { mountTerminalTab } from "./cases.mjs";
import {
  cut,
  hugeRepeatCounts,
  LIMIT,
  MARK_CASES,
  marks,
  ODD,
  REPEAT_SETUPS,
  repeatCounts,
  WIDE,
} from "../shared/terminalScreens.mjs";

// A step takes milliseconds; a count the page loops over for good never ends.
const STEP_LIMIT_MS = 30000;

// The sequences with their count's unit: lines (clamped to the scroll region's rows) or columns.
// (REP is the library's to compare: below.)
const SEQUENCES = [
  ["CUU", "A", "lines"],
  ["CUD", "B", "lines"],
  ["CNL", "E", "lines"],
  ["CPL", "F", "lines"],
  ["IL", "L", "lines"],
  ["DL", "M", "lines"],
  ["SU", "S", "lines"],
  ["SD", "T", "lines"],
  ["VPR", "e", "lines"],
  ["ICH", "@", "columns"],
  ["CUF", "C", "columns"],
  ["CUB", "D", "columns"],
  ["CHT", "I", "columns"],
  ["DCH", "P", "columns"],
  ["ECH", "X", "columns"],
  ["CBT", "Z", "columns"],
  ["HPR", "a", "columns"],
  ["SL", " @", "columns"],
  ["SR", " A", "columns"],
  ["DECIC", "'}", "columns"],
  ["DECDC", "'~", "columns"],
];
const COUNTS = (rows) => [1, rows, rows + 1, 65535, 2 ** 31 - 1];

// The cursor's place when the sequence comes (1-based), and the scroll region's margins.
const CURSOR_ROW = 5;
const CURSOR_COL = 10;
const REGION_TOP = 3;

const utf8 = (text) => [...new TextEncoder().encode(text)];

/** Runs `fn` in the page; fails when the page has not answered within the step's limit. */
async function inPage(page, what, fn, arg) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the page stopped answering: ${what}`)), STEP_LIMIT_MS);
  });
  try {
    return await Promise.race([page.evaluate(fn, arg), limit]);
  } catch (e) {
    // A page that loops for good would hold up every later case.
    await page.close().catch(() => {});
    throw e;
  } finally {
    clearTimeout(timer);
  }
}

/** Feeds `text` (one byte a character) as the session's output and answers the screen's rows
 *  once it is processed and drawn. */
const screenAfter = (page, what, text) =>
  inPage(
    page,
    what,
    async (bytes) => {
      await window.__TARVIX_BRIDGE__.deliver("ssh-output:a", { session_id: "a", data: Uint8Array.from(bytes) });
      for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
      return [...document.querySelectorAll(".xterm-rows > div")].map((row) => row.textContent);
    },
    [...text].map((c) => c.charCodeAt(0)),
  );

/** A full screen of distinct rows, a scroll region, the cursor in place and a character before it. */
function fixture(rows, cols) {
  let text = "\x1bc";
  for (let r = 1; r <= rows; r++) {
    const row = `${String(r).padStart(2, "0")}abcdefghijklmnopqrstuvwxyz`.repeat(Math.ceil(cols / 28));
    text += `\x1b[${r};1H${row.slice(0, cols - 1)}`;
  }
  return `${text}\x1b[${REGION_TOP};${rows - 2}r\x1b[${CURSOR_ROW};${CURSOR_COL}Hx`;
}

export const cases = {
  async "every counted sequence with any count leaves the screen as its count clamped to the screen"({ page, origin }) {
    await mountTerminalTab(page, origin);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "resize_terminal"));
    const { cols, rows } = await page.evaluate(() => window.__calls.findLast((c) => c.cmd === "resize_terminal").args);
    ok(rows > REGION_TOP + 5 && cols > CURSOR_COL + 5, `a grid of ${cols}x${rows}`);
    const regionRows = rows - 2 - REGION_TOP + 1;
    const clamped = {
      lines: (n) => Math.min(n, regionRows),
      columns: (n) => Math.min(n, cols),
    };
    const start = fixture(rows, cols);
    for (const [name, final, unit] of SEQUENCES) {
      const screens = new Map();
      const after = async (count) => {
        if (!screens.has(count))
          screens.set(count, await screenAfter(page, `${name} ${count}`, `${start}\x1b[${count}${final}#`));
        return screens.get(count);
      };
      for (const count of COUNTS(rows)) {
        const expected = await after(clamped[unit](count));
        equalDeep(await after(count), expected, `${name} with ${count}`);
      }
    }
    const end = await screenAfter(page, "output after the counts", "\x1bc\x1b[2;3Hstill drawn");
    ok(end[1].startsWith("  still drawn"), JSON.stringify(end.slice(0, 3)));
  },

  async "a repeat leaves the library's screen for every count, near the margin, after a wide character, in insert mode, with auto-wrap off"({
    page,
    origin,
  }) {
    await page.goto(origin + "/harness/");
    await page.waitForFunction(() => !!window.__harness);
    const both = (what, size, clamped, plain) =>
      inPage(page, what, (a) => window.__harness.clampedAndPlain(...a), [size, [clamped], [plain]]);
    for (const [name, setup, width] of REPEAT_SETUPS) {
      for (const size of [WIDE, ODD]) {
        const at = `${name} on ${size.cols}x${size.rows}`;
        for (const count of repeatCounts(size)) {
          const bytes = utf8(`${setup(size)}\x1b[${count}b#`);
          const { clamped, plain } = await both(`${at}: ${count}`, size, bytes, bytes);
          equalDeep(clamped, plain, `${at}: a count of ${count}`);
        }
        for (const [count, equal] of hugeRepeatCounts(size, width)) {
          const { clamped, plain } = await both(
            `${at}: ${count}`,
            size,
            utf8(`${setup(size)}\x1b[${count}b#`),
            utf8(`${setup(size)}\x1b[${equal}b#`),
          );
          equalDeep(clamped, plain, `${at}: a count of ${count} against ${equal}`);
        }
      }
    }
  },

  async "marks past a cell's limit are left out, after a wide character, a mark-only line start and across writes"({
    page,
    origin,
  }) {
    await page.goto(origin + "/harness/");
    await page.waitForFunction(() => !!window.__harness);
    for (const [name, text, cell] of MARK_CASES) {
      for (const size of [1, 3, 4096]) {
        const { clamped, plain } = await inPage(page, name, (a) => window.__harness.clampedAndPlain(...a), [
          WIDE,
          cut(Uint8Array.from(utf8(text)), size).map((p) => [...p]),
          [utf8(cell)],
        ]);
        equalDeep(clamped, plain, `${name}, in pieces of ${size} bytes`);
      }
    }
    // A flood of marks on one cell is drawn as its first marks, and the page goes on.
    const flood = cut(Uint8Array.from(utf8(`e${marks(100000)}!`)), 65536).map((p) => [...p]);
    const { clamped } = await inPage(page, "a flood of marks", (a) => window.__harness.clampedAndPlain(...a), [
      WIDE,
      flood,
      [],
    ]);
    equalDeep(clamped.screen.rows[0].slice(0, 2), [`e${marks(LIMIT)}/1`, "!/1"]);
  },
};
