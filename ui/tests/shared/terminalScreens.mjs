// Output whose screen the clamped terminal must share with the terminal library fed without the
// clamp (the unit suite, with the library in node, and the browser suite, drawn in a real
// engine): repeats up to and past the screen's size wherever they come, and marks on one cell
// from every way in. Texts are JavaScript strings, sent as UTF-8.

export const MARK = "\u0301";
export const marks = (n) => MARK.repeat(n);
export const EMOJI = "\u{1f600}";
/** The most marks a cell keeps (countClamp's MAX_MARKS, which the cases name as the limit). */
export const LIMIT = 10;

/** Each visible cell's characters and width, row by row, and the cursor. */
export function screenOf(terminal) {
  const buffer = terminal.buffer.active;
  const rows = [];
  for (let y = 0; y < terminal.rows; y++) {
    const line = buffer.getLine(buffer.viewportY + y);
    const cells = [];
    for (let x = 0; x < terminal.cols; x++) {
      const cell = line.getCell(x);
      cells.push(`${cell.getChars()}/${cell.getWidth()}`);
    }
    rows.push(cells);
  }
  return { rows, cursor: [buffer.cursorX, buffer.cursorY] };
}

export const WIDE = { rows: 24, cols: 80 };
// An odd number of columns leaves a cell at each line's end that no wide character fits in.
export const ODD = { rows: 7, cols: 31 };

/** Text on every row, so that what a repeat leaves, moves or keeps shows. */
const filled = ({ rows, cols }) =>
  Array.from(
    { length: rows },
    (_, r) => `\x1b[${r + 1};1H${"abcdefghijklmnopqrstuvwxyz0123456789".repeat(9).slice(r, r + cols - 1)}`,
  ).join("");

/** Where a repeat comes: its name, what comes before it, and the columns of the character it repeats.
 *  @type {[string, (screen: { rows: number, cols: number }) => string, number][]} */
export const REPEAT_SETUPS = [
  ["near the right margin", (s) => `${filled(s)}\x1b[2;${s.cols - 3}Hx`, 1],
  ["after a wide character", (s) => `${filled(s)}\x1b[3;${s.cols - 4}H${EMOJI}`, 2],
  ["in insert mode", (s) => `${filled(s)}\x1b[4h\x1b[5;10Hx`, 1],
  ["in insert mode near the right margin", (s) => `${filled(s)}\x1b[4h\x1b[2;${s.cols - 3}Hx`, 1],
  ["in insert mode after a wide character", (s) => `${filled(s)}\x1b[4h\x1b[3;${s.cols - 4}H${EMOJI}`, 2],
  ["in insert mode at the last cell", (s) => `${filled(s)}\x1b[4h\x1b[${s.rows};${s.cols}Hx`, 1],
  ["in insert mode in a scroll region", (s) => `${filled(s)}\x1b[4h\x1b[2;5r\x1b[3;8He${marks(2)}`, 1],
  ["in insert mode with nothing to repeat", (s) => `${filled(s)}\x1b[4h\x1b[3;8Hx\x1b[m`, 1],
  ["with auto-wrap off", (s) => `${filled(s)}\x1b[?7l\x1b[5;${s.cols - 5}Hx`, 1],
  ["in a scroll region", (s) => `${filled(s)}\x1b[2;5r\x1b[3;8Hx`, 1],
  ["below a scroll region", (s) => `${filled(s)}\x1b[2;4r\x1b[6;3Hx`, 1],
  ["after a character with marks", (s) => `${filled(s)}\x1b[4;6He${marks(3)}`, 1],
  ["at the last cell, waiting to wrap", (s) => `${filled(s)}\x1b[${s.rows};${s.cols}Hx`, 1],
];

/** Counts up to and past the screen's size. */
export const repeatCounts = ({ rows, cols }) => [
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

/** Counts no screen can show, each with a count the library can be fed as it is that ends the
 *  screen alike: three screens' worth of lines and the same remainder per line. */
export const hugeRepeatCounts = (screen, width) => {
  const perLine = Math.floor(screen.cols / width);
  return [65535, 2 ** 31 - 1].map((count) => [count, 3 * screen.rows * perLine + (count % perLine)]);
};

/** Output with marks, and output of the same screen for the library: marks past a cell's limit
 *  taken out (or nothing taken out where no mark joins a full cell). */
/** @type {[string, string, string][]} */
export const MARK_CASES = [
  ["marks on one character", `e${marks(50)}x`, `e${marks(LIMIT)}x`],
  ["marks up to the limit", `e${marks(LIMIT)}x`, `e${marks(LIMIT)}x`],
  ["marks after a wide character", `${EMOJI}${marks(40)}x`, `${EMOJI}${marks(LIMIT)}x`],
  ["marks on a character at the last column", `\x1b[1;80He${marks(30)}`, `\x1b[1;80He${marks(LIMIT)}`],
  ["marks at a line's start, which join nothing", `\r\n${marks(30)}x`, `\r\n${marks(30)}x`],
  ["marks after a control, which join nothing", `e${marks(LIMIT)}\b${marks(5)}`, `e${marks(LIMIT)}\b${marks(5)}`],
  [
    "marks after a sequence, which join nothing",
    `e${marks(LIMIT)}\x1b[m${marks(5)}`,
    `e${marks(LIMIT)}\x1b[m${marks(5)}`,
  ],
  [
    "marks after a repeat, which join nothing",
    `e${marks(LIMIT)}\x1b[2b${marks(5)}`,
    `e${marks(LIMIT)}\x1b[2b${marks(5)}`,
  ],
  ["a repeat of a full cell", `e${marks(50)}\x1b[3b`, `e${marks(LIMIT)}\x1b[3b`],
  [
    "marks after a long repeat in insert mode, which join nothing",
    `\x1b[4he${marks(LIMIT)}\x1b[300b${marks(5)}`,
    `\x1b[4he${marks(LIMIT)}\x1b[300b${marks(5)}`,
  ],
  [
    "marks past a string the parser ends at ST",
    `e${marks(LIMIT)}\x1b_x\u009c${marks(5)}`,
    `e${marks(LIMIT)}\x1b_x\u009c`,
  ],
  ["marks past a lone ST", `e${marks(LIMIT)}\u009c${marks(5)}`, `e${marks(LIMIT)}\u009c`],
  ["marks past an ignored sequence", `e${marks(LIMIT)}\x1b[?1?x${marks(5)}`, `e${marks(LIMIT)}\x1b[?1?x`],
  ["marks past a broken sequence", `e${marks(LIMIT)}\x1b[1\u00e9${marks(5)}`, `e${marks(LIMIT)}\x1b[1\u00e9`],
  [
    "marks inside a title, which draw nothing",
    `e\x1b]0;${marks(50)}\x07${marks(5)}`,
    `e\x1b]0;${marks(50)}\x07${marks(5)}`,
  ],
  [
    "marks inside a DCS, which draw nothing",
    `e\x1bP+q${marks(50)}\x1b\\${marks(5)}`,
    `e\x1bP+q${marks(50)}\x1b\\${marks(5)}`,
  ],
];

/** The bytes cut into pieces of `size`. */
export const cut = (bytes, size) =>
  Array.from({ length: Math.ceil(bytes.length / size) }, (_, i) => bytes.subarray(i * size, (i + 1) * size));
