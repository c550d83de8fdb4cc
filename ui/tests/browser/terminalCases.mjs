// The terminal pane against counts of every size in a real browser engine: each sequence
// that takes a count, fed through the pane's output path with the counts 1, rows, rows+1,
// 65,535 and 2^31-1, leaves the screen as the count clamped to the screen does, and the
// page answers all along.
import { deepStrictEqual as equalDeep, ok } from "node:assert/strict";
import { mountTerminalTab } from "./cases.mjs";

// A step takes milliseconds; a count the page loops over for good never ends.
const STEP_LIMIT_MS = 30000;

// The sequences with their count's unit: lines (clamped to the scroll region's rows), columns,
// or the columns left on the line for a repeat.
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
  ["REP", "b", "repeat"],
];
const COUNTS = (rows) => [1, rows, rows + 1, 65535, 2 ** 31 - 1];

// The cursor's place when the sequence comes (1-based), and the scroll region's margins.
const CURSOR_ROW = 5;
const CURSOR_COL = 10;
const REGION_TOP = 3;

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
    // After the character at CURSOR_COL, the cursor stands in the next column.
    const left = cols - CURSOR_COL;
    const clamped = {
      lines: (n) => Math.min(n, regionRows),
      columns: (n) => Math.min(n, cols),
      repeat: (n) => Math.min(n, left),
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
};
