// @vitest-environment node
// The screen a clamped terminal ends with, against the terminal library fed without the clamp:
// counts the screen can show give the library's own screen, and so do repeats past the screen
// (the screen of a count with the same remainder per line); a cell keeps the library's first
// marks only, wherever they come from and however the output is cut.
import { Terminal } from "@xterm/xterm";
import { describe, expect, it } from "vitest";
import { clampedOutput } from "../../../../src/components/Terminal/clampedOutput";
import { MAX_MARKS } from "../../../../src/components/Terminal/countClamp";
import { loadServerWidths } from "../../../../src/components/Terminal/serverWidths";
import {
  cut,
  hugeRepeatCounts,
  LIMIT,
  MARK_CASES,
  marks,
  ODD,
  REPEAT_SETUPS,
  repeatCounts,
  screenOf,
  WIDE,
} from "../../../shared/terminalScreens.mjs";

interface Screen {
  rows: number;
  cols: number;
}
const utf8 = (text: string) => new TextEncoder().encode(text);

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

/** The screen after `pieces` went through the clamp, written without waiting; and how many
 *  sequences its guard left out. */
async function clampedScreen(screen: Screen, pieces: Uint8Array[]) {
  const { terminal, widthOf } = made(screen);
  const out = clampedOutput(terminal, widthOf);
  await Promise.all(pieces.map((piece) => new Promise<void>((done) => out.write(piece, done))));
  return { screen: screenOf(terminal), leftOut: out.leftOut };
}

describe("a repeat through the clamp", () => {
  it.each(REPEAT_SETUPS.flatMap(([name, setup, width]) => [WIDE, ODD].map((s) => [name, s, setup, width] as const)))(
    "%s on %o leaves the library's screen for every count",
    async (_name, screen, setup, width) => {
      for (const count of repeatCounts(screen)) {
        const bytes = utf8(`${setup(screen)}\x1b[${count}b#`);
        const clamped = await clampedScreen(screen, [bytes]);
        expect(clamped.screen, `a count of ${count}`).toEqual(await plainScreen(screen, [bytes]));
        expect(clamped.leftOut).toBe(0);
      }
      for (const [count, equal] of hugeRepeatCounts(screen, width)) {
        const clamped = await clampedScreen(screen, [utf8(`${setup(screen)}\x1b[${count}b#`)]);
        const plain = await plainScreen(screen, [utf8(`${setup(screen)}\x1b[${equal}b#`)]);
        expect(clamped.screen, `a count of ${count}`).toEqual(plain);
      }
    },
  );
});

describe("marks through the clamp", () => {
  it("the cases' limit is the clamp's", () => expect(LIMIT).toBe(MAX_MARKS));

  it.each(MARK_CASES)("%s", async (_name, text, cell) => {
    const bytes = utf8(text);
    const expected = await plainScreen(WIDE, [utf8(cell)]);
    for (const size of [bytes.length, 1, 2, 3, 5]) {
      const clamped = await clampedScreen(WIDE, cut(bytes, size));
      expect(clamped.screen, `in pieces of ${size} bytes`).toEqual(expected);
    }
  });

  it("a hundred thousand marks on one cell leave it its first marks", async () => {
    const { screen } = await clampedScreen(WIDE, cut(utf8(`e${marks(100000)}!`), 4096));
    expect(screen.rows[0].slice(0, 2)).toEqual([`e${marks(MAX_MARKS)}/1`, "!/1"]);
  });
});
