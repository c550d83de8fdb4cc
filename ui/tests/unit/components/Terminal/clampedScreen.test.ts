// @vitest-environment node
// The screen a clamped terminal ends with, against the terminal library fed without the clamp:
// counts the screen can show give the library's own screen, and so do repeats past the
// screen (the screen of an equal count per line); a cell keeps the library's first marks
// only, wherever they come from and however the output is cut.
import { Terminal } from "@xterm/xterm";
import { describe, expect, it } from "vitest";
import { clampedOutput } from "../../../../src/components/Terminal/clampedOutput";
import { MAX_MARKS } from "../../../../src/components/Terminal/countClamp";
import { loadServerWidths } from "../../../../src/components/Terminal/serverWidths";

const utf8 = (text: string) => new TextEncoder().encode(text);
const MARK = "\u0301";
const marks = (n: number) => MARK.repeat(n);
const EMOJI = "\u{1f600}";

interface Screen {
  rows: number;
  cols: number;
}

/** Each visible cell's characters and width, row by row, and the cursor. */
function screenOf(terminal: Terminal) {
  const buffer = terminal.buffer.active;
  const rows: string[][] = [];
  for (let y = 0; y < terminal.rows; y++) {
    const line = buffer.getLine(buffer.viewportY + y)!;
    const cells: string[] = [];
    for (let x = 0; x < terminal.cols; x++) {
      const cell = line.getCell(x)!;
      cells.push(`${cell.getChars()}/${cell.getWidth()}`);
    }
    rows.push(cells);
  }
  return { rows, cursor: [buffer.cursorX, buffer.cursorY] };
}

function made({ rows, cols }: Screen) {
  const terminal = new Terminal({ rows, cols, allowProposedApi: true, logLevel: "off", scrollback: 100 });
  return { terminal, widthOf: loadServerWidths(terminal) };
}

/** The screen after the library took `pieces` as they are. */
async function plainScreen(screen: Screen, pieces: Uint8Array[]) {
  const { terminal } = made(screen);
  for (const piece of pieces) await new Promise<void>((done) => terminal.write(piece, done));
  return screenOf(terminal);
}

/** The screen after `pieces` went through the clamp; and how many sequences its guard left out. */
async function clampedScreen(screen: Screen, pieces: Uint8Array[]) {
  const { terminal, widthOf } = made(screen);
  const out = clampedOutput(terminal, widthOf);
  await Promise.all(pieces.map((piece) => new Promise<void>((done) => out.write(piece, done))));
  return { ...screenOf(terminal), leftOut: out.leftOut };
}

const WIDE: Screen = { rows: 24, cols: 80 };
// An odd number of columns leaves a cell at each line's end that no wide character fits in.
const ODD: Screen = { rows: 7, cols: 31 };

/** Text on every row, so that what a repeat leaves, moves or keeps shows. */
const filled = ({ rows, cols }: Screen) =>
  Array.from(
    { length: rows },
    (_, r) => `\x1b[${r + 1};1H${"abcdefghijklmnopqrstuvwxyz0123456789".repeat(9).slice(r, r + cols - 1)}`,
  ).join("");

// Where a repeat comes: what comes before it, and the columns of the character it repeats.
const REPEAT_SETUPS: [string, (s: Screen) => string, number][] = [
  ["near the right margin", (s) => `${filled(s)}\x1b[2;${s.cols - 3}Hx`, 1],
  ["after a wide character", (s) => `${filled(s)}\x1b[3;${s.cols - 4}H${EMOJI}`, 2],
  ["in insert mode", (s) => `${filled(s)}\x1b[4h\x1b[5;10Hx`, 1],
  ["with auto-wrap off", (s) => `${filled(s)}\x1b[?7l\x1b[5;${s.cols - 5}Hx`, 1],
  ["in a scroll region", (s) => `${filled(s)}\x1b[2;5r\x1b[3;8Hx`, 1],
  ["below a scroll region", (s) => `${filled(s)}\x1b[2;4r\x1b[6;3Hx`, 1],
  ["after a character with marks", (s) => `${filled(s)}\x1b[4;6He${marks(3)}`, 1],
  ["at the last cell, waiting to wrap", (s) => `${filled(s)}\x1b[${s.rows};${s.cols}Hx`, 1],
];

/** Counts up to and past the screen's size. */
const repeatCounts = ({ rows, cols }: Screen) => [
  1,
  2,
  3,
  cols - 1,
  cols,
  cols + 1,
  2 * cols + 7,
  Math.floor((rows * cols) / 2) + 1,
  rows * cols - 1,
  rows * cols,
  rows * cols + 1,
  (rows + 1) * cols + 3,
  3 * rows * cols + 13,
];

describe("a repeat through the clamp", () => {
  it.each(REPEAT_SETUPS.flatMap(([name, setup, width]) => [WIDE, ODD].map((s) => [name, s, setup, width] as const)))(
    "%s on %o leaves the library's screen for every count",
    async (_name, screen, setup, width) => {
      for (const count of repeatCounts(screen)) {
        const bytes = utf8(`${setup(screen)}\x1b[${count}b#`);
        const clamped = await clampedScreen(screen, [bytes]);
        expect({ ...clamped, leftOut: undefined }, `a count of ${count}`).toEqual(await plainScreen(screen, [bytes]));
        expect(clamped.leftOut).toBe(0);
      }
      // Counts no screen can show end as a count of the same remainder per line does.
      const perLine = Math.floor(screen.cols / width);
      for (const count of [65535, 2 ** 31 - 1]) {
        const clamped = await clampedScreen(screen, [utf8(`${setup(screen)}\x1b[${count}b#`)]);
        const equal = 3 * screen.rows * perLine + (count % perLine);
        const plain = await plainScreen(screen, [utf8(`${setup(screen)}\x1b[${equal}b#`)]);
        expect({ ...clamped, leftOut: undefined }, `a count of ${count}`).toEqual(plain);
      }
    },
  );
});

// Output with marks, and the output the library is to show the same screen for: the marks
// past a cell's limit taken out (or nothing taken out, where no mark joins a full cell).
const capped = (text: string, cell: string) => [text, cell] as const;
const MARK_CASES: [string, string, string][] = [
  ["marks on one character", ...capped(`e${marks(50)}x`, `e${marks(MAX_MARKS)}x`)],
  ["marks up to the limit", ...capped(`e${marks(MAX_MARKS)}x`, `e${marks(MAX_MARKS)}x`)],
  ["marks after a wide character", ...capped(`${EMOJI}${marks(40)}x`, `${EMOJI}${marks(MAX_MARKS)}x`)],
  ["marks on a character at the last column", ...capped(`\x1b[1;80He${marks(30)}`, `\x1b[1;80He${marks(MAX_MARKS)}`)],
  ["marks at a line's start, which join nothing", ...capped(`\r\n${marks(30)}x`, `\r\n${marks(30)}x`)],
  [
    "marks after a control, which join nothing",
    ...capped(`e${marks(MAX_MARKS)}\b${marks(5)}`, `e${marks(MAX_MARKS)}\b${marks(5)}`),
  ],
  [
    "marks after a sequence, which join nothing",
    ...capped(`e${marks(MAX_MARKS)}\x1b[m${marks(5)}`, `e${marks(MAX_MARKS)}\x1b[m${marks(5)}`),
  ],
  [
    "marks after a repeat, which join nothing",
    ...capped(`e${marks(MAX_MARKS)}\x1b[2b${marks(5)}`, `e${marks(MAX_MARKS)}\x1b[2b${marks(5)}`),
  ],
  ["a repeat of a full cell", ...capped(`e${marks(50)}\x1b[3b`, `e${marks(MAX_MARKS)}\x1b[3b`)],
  [
    "marks past a string the parser ends at ST",
    ...capped(`e${marks(MAX_MARKS)}\x1b_x\u009c${marks(5)}`, `e${marks(MAX_MARKS)}\x1b_x\u009c`),
  ],
  ["marks past a lone ST", ...capped(`e${marks(MAX_MARKS)}\u009c${marks(5)}`, `e${marks(MAX_MARKS)}\u009c`)],
  [
    "marks past an ignored sequence",
    ...capped(`e${marks(MAX_MARKS)}\x1b[?1?x${marks(5)}`, `e${marks(MAX_MARKS)}\x1b[?1?x`),
  ],
  [
    "marks past a broken sequence",
    ...capped(`e${marks(MAX_MARKS)}\x1b[1\u00e9${marks(5)}`, `e${marks(MAX_MARKS)}\x1b[1\u00e9`),
  ],
  [
    "marks inside a title, which draw nothing",
    ...capped(`e\x1b]0;${marks(50)}\x07${marks(5)}`, `e\x1b]0;${marks(50)}\x07${marks(5)}`),
  ],
  [
    "marks inside a DCS, which draw nothing",
    ...capped(`e\x1bP+q${marks(50)}\x1b\\${marks(5)}`, `e\x1bP+q${marks(50)}\x1b\\${marks(5)}`),
  ],
];

/** The bytes cut into pieces of `size`. */
const cut = (bytes: Uint8Array, size: number) =>
  Array.from({ length: Math.ceil(bytes.length / size) }, (_, i) => bytes.subarray(i * size, (i + 1) * size));

describe("marks through the clamp", () => {
  it.each(MARK_CASES)("%s", async (_name, text, cell) => {
    const bytes = utf8(text);
    const expected = await plainScreen(WIDE, [utf8(cell)]);
    for (const size of [bytes.length, 1, 2, 3, 5]) {
      const clamped = await clampedScreen(WIDE, cut(bytes, size));
      expect({ ...clamped, leftOut: undefined }, `in pieces of ${size} bytes`).toEqual(expected);
    }
  });

  it("a hundred thousand marks on one cell leave it its first marks", async () => {
    const { terminal, widthOf } = made(WIDE);
    const out = clampedOutput(terminal, widthOf);
    const bytes = utf8(`e${marks(100000)}!`);
    await Promise.all(cut(bytes, 4096).map((piece) => new Promise<void>((done) => out.write(piece, done))));
    const line = terminal.buffer.active.getLine(0)!;
    expect(line.getCell(0)!.getChars()).toBe(`e${marks(MAX_MARKS)}`);
    expect(line.getCell(1)!.getChars()).toBe("!");
  });
});
