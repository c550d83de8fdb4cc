import { describe, expect, it } from "vitest";
import {
  COUNTED_SEQUENCES,
  createCountClamp,
  HELD_LIMIT,
  withCount,
  type ClampedPart,
} from "../../../../src/components/Terminal/countClamp";
import { serverWidths } from "../../../../src/components/Terminal/serverWidths";

const ROWS = 24;
const COLS = 80;
/** The count the terminal gives a repeat over the screen, in these cases. */
const LEFT = 10;
const HUGE = "2147483647";
const widthOf = serverWidths();

const bytes = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const text = (data: Uint8Array) => String.fromCharCode(...data);

/** What the terminal gets, a repeat over the screen written with its count. */
function shown(parts: ClampedPart[]): string {
  return parts.map((p) => text(p instanceof Uint8Array ? p : withCount(Math.min(p.count, LEFT), p.rest))).join("");
}

/** The clamp's output for `pieces` fed one after another to one clamp. */
function through(...pieces: string[]): string {
  const clamp = createCountClamp({ rows: ROWS, cols: COLS }, widthOf);
  return pieces.map((p) => shown(clamp.feed(bytes(p)))).join("");
}

const boundOf = { lines: ROWS, columns: COLS, repeat: LEFT };

describe("counts over the screen", () => {
  it.each(COUNTED_SEQUENCES.map((s) => [`${s.intermediates ?? ""}${s.final}`, s]))(
    "CSI %s gets the screen's count",
    (_name, { final, intermediates = "", kind }) => {
      const sequence = (count: string) => `a\x1b[${count}${intermediates}${final}z`;
      expect(through(sequence(HUGE))).toBe(sequence(String(boundOf[kind])));
      expect(through(sequence("65535"))).toBe(sequence(String(boundOf[kind])));
      // At the bound and below it the sequence is left as it is.
      expect(through(sequence("1"))).toBe(sequence("1"));
      expect(through(sequence(String(boundOf[kind])))).toBe(sequence(String(boundOf[kind])));
    },
  );

  it.each([
    ["one row over", "\x1b[25L", "\x1b[24L"],
    ["digits past the parser's largest value", `\x1b[${"9".repeat(40)}M`, "\x1b[24M"],
    ["leading zeros", "\x1b[0000099999S", "\x1b[24S"],
    ["further parameters kept", "\x1b[99999;7;8L", "\x1b[24;7;8L"],
    ["sub-parameters kept", "\x1b[99999:3L", "\x1b[24:3L"],
    ["C1 CSI", "\xc2\x9b99999L", "\xc2\x9b24L"],
    ["controls inside go first, as the parser carries them out", "\x1b[99\n\b999L", "\x1b[\n\b24L"],
    ["a control between ESC and [", "\x1b\r[99999T", "\x1b\r[24T"],
    ["DEL inside is skipped", "\x1b[9\x7f9999L", "\x1b[\x7f24L"],
    ["bytes that make no character are skipped", "\x1b[99\xff9\xe2\x829\xc0\xaf9\xed\xa0\x809L", "\x1b[24L"],
    ["an ESC ends a string and starts a CSI", "\x1b]0;title\x1b[99999L", "\x1b]0;title\x1b[24L"],
    ["a CSI ends an earlier CSI", "\x1b[99999\x1b[99999M", "\x1b[99999\x1b[24M"],
    ["C1 CSI inside a CSI", "\x1b[5\xc2\x9b99999P", "\x1b[5\xc2\x9b80P"],
    ["a lead byte cut short before C1 CSI", "\xe2\xc2\x9b99999L", "\xe2\xc2\x9b24L"],
  ])("%s", (_name, input, expected) => {
    expect(through(input)).toBe(expected);
  });

  it.each([
    ["the default count", "\x1b[L"],
    ["a zero count", "\x1b[0L"],
    ["absolute positions", "\x1b[99999;99999H\x1b[99999d\x1b[99999G\x1b[1;99999r"],
    ["a private marker", "\x1b[?99999L\x1b[>99999b"],
    ["an intermediate of another sequence", "\x1b[99999!L\x1b[99999$b"],
    ["a marker after the count voids the sequence", "\x1b[99999?L"],
    ["attributes and modes", "\x1b[38;5;99999m\x1b[99999h"],
    ["a character inside makes the sequence an error", "\x1b[99999\xc3\xa9L"],
    ["cancel inside ends the sequence", "\x1b[99999\x18L\x1b[99999\x1aM"],
    ["another C1 control inside ends the sequence", "\x1b[99999\xc2\x9cL"],
    ["no CSI inside a string without ESC", "\x1b]0;[99999L\x07\x1bP$q[99999L\x1b\\"],
    ["[ after a character is text", "\x1bx[99999L"],
    ["0x9B alone makes no character", "\x9b99999L\xe2\x9b99999L"],
  ])("%s is left as it is", (_name, input) => {
    expect(through(input)).toBe(input);
  });

  it("finds a sequence cut into pieces at any byte", () => {
    const input = "ab\xc2\x9b99999L\x1b]2;t\x1b[9\n9999;1 @\x1b[?5l\x1b[99999b\xe2\x82\xacc";
    const expected = "ab\xc2\x9b24L\x1b]2;t\x1b[\n80;1 @\x1b[?5l\x1b[10b\xe2\x82\xacc";
    for (let cut = 0; cut <= input.length; cut++) {
      expect(through(input.slice(0, cut), input.slice(cut)), `cut at ${cut}`).toBe(expected);
    }
    expect(through(...input)).toBe(expected);
  });

  it("holds back no more than its limit of an unfinished sequence", () => {
    const clamp = createCountClamp({ rows: ROWS, cols: COLS }, widthOf);
    const first = shown(clamp.feed(bytes("x\x1b[99999")));
    expect(first).toBe("x\x1b[");
    const params = ";1".repeat(HELD_LIMIT);
    // Past the limit the sequence goes out as it came.
    expect(shown(clamp.feed(bytes(params)))).toBe(`99999${params}`);
    expect(shown(clamp.feed(bytes("L")))).toBe("L");
  });

  it("reads the screen at each sequence and keeps the largest", () => {
    const screen = { rows: 50, cols: 200 };
    const clamp = createCountClamp(screen, widthOf);
    expect(shown(clamp.feed(bytes("\x1b[99999L\x1b[99999C")))).toBe("\x1b[50L\x1b[200C");
    Object.assign(screen, { rows: 10, cols: 30 });
    expect(shown(clamp.feed(bytes("\x1b[99999L\x1b[99999C")))).toBe("\x1b[10L\x1b[30C");
    expect(clamp.largest).toEqual({ rows: 50, cols: 200 });
  });
});
