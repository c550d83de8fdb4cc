// @vitest-environment node
// The clamp against the terminal's own parser on random output: two terminals get the same
// output in the same random pieces, one as it is, one through the clamp. Hooks on the parser of
// each take down every counted sequence it dispatches: the plain terminal's hooks keep its loops
// from running, the clamped terminal's let the sequence go on. Both must see the same sequences,
// the clamped one with the clamped counts (a repeat perhaps as several, none over the screen),
// and the guard must have had nothing to leave out.
import { Terminal } from "@xterm/xterm";
import { describe, expect, it } from "vitest";
import { clampedOutput } from "../../../../src/components/Terminal/clampedOutput";
import {
  COUNTED_SEQUENCES,
  HELD_LIMIT,
  largestCount,
  type CountKind,
} from "../../../../src/components/Terminal/countClamp";
import { loadServerWidths, type CharWidth } from "../../../../src/components/Terminal/serverWidths";
import { randomOutput, randomPieces } from "../../../shared/randomSequences.mjs";

const ROWS = 24;
const COLS = 80;

interface Dispatched {
  kind: CountKind;
  count: number;
}

/** Takes down the counted sequences the terminal dispatches; `ends` says whether the hook ends them there. */
function record(terminal: Terminal, ends: boolean): Dispatched[] {
  const seen: Dispatched[] = [];
  for (const { final, intermediates, kind } of COUNTED_SEQUENCES) {
    terminal.parser.registerCsiHandler({ final, ...(intermediates ? { intermediates } : {}) }, (params) => {
      const count = typeof params[0] === "number" ? params[0] : 0;
      seen.push({ kind, count });
      return ends;
    });
  }
  return seen;
}

/** The count a sequence as sent should reach the clamped terminal with. */
function clampedCount({ kind, count }: Dispatched): number {
  return Math.min(count, kind === "lines" ? ROWS : COLS);
}

const SCREEN = { rows: ROWS, cols: COLS };

function terminal() {
  const made = new Terminal({ rows: ROWS, cols: COLS, allowProposedApi: true, logLevel: "off" });
  widths.set(made, loadServerWidths(made));
  return made;
}
const widths = new Map<Terminal, CharWidth>();
const write = (terminal: Terminal, data: Uint8Array) => new Promise<void>((done) => terminal.write(data, done));

describe("the clamp and the terminal's parser on random output", () => {
  it.each([1, 2, 3, 4, 5, 6])("seed %i", async (seed) => {
    const { output } = randomOutput({ seed, sequences: 4000, rows: ROWS, cols: COLS, replies: true });
    const pieces = randomPieces(output, seed, 512);

    const plain = terminal();
    const asSent = record(plain, true);
    for (const piece of pieces) await write(plain, piece);

    const clamped = terminal();
    const out = clampedOutput(clamped, widths.get(clamped)!);
    const asClamped = record(clamped, false);
    const written = (piece: Uint8Array) => new Promise<void>((done) => out.write(piece, done));
    // Odd seeds wait for each piece to be processed; even ones write the next pieces meanwhile,
    // as the page does while output streams.
    if (seed % 2 === 1) for (const piece of pieces) await written(piece);
    else await Promise.all(pieces.map(written));

    // A repeat in insert mode goes to the terminal as several (clampedScreen.test.ts has what
    // they leave); every other sequence comes as it was sent, with its count clamped.
    const others = (seen: Dispatched[]) => seen.filter((d) => d.kind !== "repeat");
    expect(others(asClamped).map((d) => d.kind)).toEqual(others(asSent).map((d) => d.kind));
    expect(others(asClamped).map((d) => d.count)).toEqual(others(asSent).map((d) => clampedCount(d)));
    const repeats = (seen: Dispatched[]) => seen.filter((d) => d.kind === "repeat");
    expect(repeats(asClamped).length).toBeGreaterThanOrEqual(repeats(asSent).length);
    for (const d of repeats(asClamped)) expect(d.count).toBeLessThanOrEqual(largestCount("repeat", SCREEN));
    expect(out.leftOut).toBe(0);
    // The run had counts of every size to clamp.
    expect(asSent.filter((d) => d.count > COLS).length).toBeGreaterThan(500);
    plain.dispose();
    clamped.dispose();
  });

  it("a count that gets through unclamped is left out by the guard", async () => {
    const clamped = terminal();
    const out = clampedOutput(clamped, widths.get(clamped)!);
    const seen = record(clamped, false);
    const bytes = (text: string) => Uint8Array.from(text, (ch) => ch.charCodeAt(0));
    // A sequence longer than the clamp holds back goes out as it came. (Ten million lines
    // take the terminal seconds, not for good, should the guard let them through.)
    const pieces = ["ab\x1b[10000000", ";1".repeat(HELD_LIMIT), "L", "\x1b[10000000L"];
    for (const piece of pieces) await new Promise<void>((done) => out.write(bytes(piece), done));
    expect(seen.map((d) => d.count)).toEqual([10000000, ROWS]);
    expect(out.leftOut).toBe(1);
    clamped.dispose();
  });
});
