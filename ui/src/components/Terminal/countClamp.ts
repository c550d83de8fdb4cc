// Counts of control sequences, clamped to the screen before the terminal sees them. The
// terminal does a count's work once per line or cell it names (two list splices a line for
// IL, DL, SU and SD, a step a tab stop for CHT and CBT, count cells allocated for REP), so a
// count of 2^31-1 would keep the page busy for good. A count over the screen does no more
// than the screen's own size: lines are clamped to the rows, characters to the columns, and
// a repeat (REP) to the columns left on the line when the terminal reaches it, which only
// the terminal knows then (a `PendingRepeat`).
//
// Output is read as the terminal's parser reads it: UTF-8 with the same rules for what is a
// character, the C1 controls as characters U+0080 to U+009F, and the parser's states, of
// which only ESC and CSI matter here: every string state (OSC, DCS, SOS/PM/APC) ends at ESC
// or a C1 control, and a CSI starts only after ESC or as C1 CSI, whatever state came before.
// (The terminal's decoder can drop a character whose second byte is 0x80 when a write ends
// inside it; a count that gets through that way is left to the guard of `clampedOutput`.)
// Controls inside a sequence are carried out by the parser as they come, so a rewritten
// sequence has them before its parameters. Absolute positions (CUP, HVP, CHA, HPA, VPA,
// DECSTBM) are limited by the terminal itself at no cost per count and pass as they are.

export interface Screen {
  rows: number;
  cols: number;
}

export type CountKind = "lines" | "columns" | "repeat";

/** A count-taking sequence, named as the terminal's parser hooks name it. */
export interface CountedSequence {
  final: string;
  intermediates?: string;
  kind: CountKind;
}

export const COUNTED_SEQUENCES: readonly CountedSequence[] = [
  { final: "A", kind: "lines" }, // CUU
  { final: "B", kind: "lines" }, // CUD
  { final: "E", kind: "lines" }, // CNL
  { final: "F", kind: "lines" }, // CPL
  { final: "L", kind: "lines" }, // IL
  { final: "M", kind: "lines" }, // DL
  { final: "S", kind: "lines" }, // SU
  { final: "T", kind: "lines" }, // SD
  { final: "e", kind: "lines" }, // VPR
  { final: "@", kind: "columns" }, // ICH
  { final: "C", kind: "columns" }, // CUF
  { final: "D", kind: "columns" }, // CUB
  { final: "I", kind: "columns" }, // CHT
  { final: "P", kind: "columns" }, // DCH
  { final: "X", kind: "columns" }, // ECH
  { final: "Z", kind: "columns" }, // CBT
  { final: "a", kind: "columns" }, // HPR
  { final: "@", intermediates: " ", kind: "columns" }, // SL
  { final: "A", intermediates: " ", kind: "columns" }, // SR
  { final: "}", intermediates: "'", kind: "columns" }, // DECIC
  { final: "~", intermediates: "'", kind: "columns" }, // DECDC
  { final: "b", kind: "repeat" }, // REP
];

/** The parser's key of a sequence: its intermediates and final byte, a byte each. */
function sequenceKey(intermediates: string, final: string): number {
  let key = 0;
  for (const c of intermediates) key = (key << 8) | c.charCodeAt(0);
  return (key << 8) | final.charCodeAt(0);
}

const KINDS = new Map(COUNTED_SEQUENCES.map((s) => [sequenceKey(s.intermediates ?? "", s.final), s.kind]));

/** The largest parameter the parser keeps; larger ones are read as this. */
export const MAX_PARAM = 0x7fffffff;
/** A sequence still open at the end of a piece of output is held back for the next piece up
 *  to this many bytes; a longer one is written as it is, and the terminal's guard
 *  (`clampedOutput`) leaves it out should its count be over the screen. */
export const HELD_LIMIT = 4096;

/** A repeat whose count is set when the terminal reaches it: the count asked for and the bytes
 *  after it up to and including the final byte. */
export interface PendingRepeat {
  count: number;
  rest: Uint8Array;
}

export type ClampedPart = Uint8Array | PendingRepeat;

export interface CountClamp {
  /** What to write for the next piece of output, in order. */
  feed(data: Uint8Array): ClampedPart[];
  /** The largest rows and columns the screen had when a counted sequence was read. */
  readonly largest: Screen;
}

const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

/** A sequence's bytes from its count on: `count` in decimal, then `rest`. */
export function withCount(count: number, rest: Uint8Array): Uint8Array {
  const digits = ascii(String(count));
  const out = new Uint8Array(digits.length + rest.length);
  out.set(digits);
  out.set(rest, digits.length);
  return out;
}

const OTHER = 0; // ground and every string state
const ESCAPE = 1;
const CSI_ENTRY = 2;
const CSI_PARAM = 3;
const CSI_INTERMEDIATE = 4;
const CSI_IGNORE = 5;

const ESC = 0x1b;
const C1_CSI = 0x9b;
/** The first byte of every C1 control in UTF-8, and of no other character below U+00C0. */
const C1_LEAD = 0xc2;

const isDigit = (c: number) => c >= 0x30 && c <= 0x39;
/** Controls that the parser carries out inside a sequence, and DEL, which it skips there. */
const passesInSequence = (c: number) => c < 0x18 || c === 0x19 || (c >= 0x1c && c < 0x20) || c === 0x7f;
/** Cancel, substitute and the C1 controls other than CSI end any sequence. */
const endsSequence = (c: number) => c === 0x18 || c === 0x1a || (c >= 0x80 && c < 0xa0 && c !== C1_CSI);

/** Whether the UTF-8 decoder of the terminal makes a character of these bits and byte count. */
function isCharacter(c: number, bytes: number): boolean {
  if (bytes === 2) return c >= 0x80;
  if (bytes === 3) return c >= 0x800 && (c < 0xd800 || c > 0xdfff) && c !== 0xfeff;
  return c >= 0x10000 && c <= 0x10ffff;
}

function joined(a: Uint8Array | null, b: Uint8Array): Uint8Array {
  if (!a || a.length === 0) return b.slice();
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}

/** A clamp for one terminal's output; `screen` is its grid size at the moment. */
export function createCountClamp(screen: () => Screen): CountClamp {
  let state = OTHER;
  // A UTF-8 character under way: continuation bytes still to come, its bits and byte count.
  let need = 0;
  let bits = 0;
  let bytes = 0;
  // The CSI being read: whether it is held back (it may yet need a new count), its bytes so
  // far when it began in an earlier piece, its first parameter, whether that is complete, and
  // the parser's key of what it collected (intermediates, private marker).
  let holding = false;
  let carried: Uint8Array | null = null;
  let count = 0;
  let countDone = false;
  let collected = 0;
  const largest: Screen = { rows: 0, cols: 0 };

  const feed = (data: Uint8Array): ClampedPart[] => {
    const parts: ClampedPart[] = [];
    const n = data.length;
    // Bytes from `spanStart` on go out as they are; a held CSI's bytes start at `holdStart`.
    let spanStart = 0;
    let holdStart = 0;
    let nextEsc = -1;
    let nextLead = -1;

    const pass = (from: number, to: number) => {
      if (to > from) parts.push(data.subarray(from, to));
    };
    // The held sequence goes out as it is (in the span that is under way).
    const release = () => {
      if (carried) parts.push(carried);
      carried = null;
      holding = false;
    };
    const countComplete = () => {
      countDone = true;
      if (holding && count <= 1) release();
    };
    const enterCsi = (at: number) => {
      if (holding) release();
      state = CSI_ENTRY;
      holding = true;
      holdStart = at;
      count = 0;
      countDone = false;
      collected = 0;
    };
    const leave = (next: number) => {
      if (holding) release();
      state = next;
    };

    // The CSI ends with `final` at byte `at`: it goes out as it is, or with its count clamped.
    const dispatch = (final: number, at: number) => {
      const kind = holding ? KINDS.get((collected << 8) | final) : undefined;
      if (kind === undefined) return leave(OTHER);
      const now = screen();
      largest.rows = Math.max(largest.rows, now.rows);
      largest.cols = Math.max(largest.cols, now.cols);
      const bound = kind === "lines" ? now.rows : kind === "columns" ? now.cols : 1;
      if (count <= bound) return leave(OTHER);
      pass(spanStart, holdStart);
      const held = joined(carried, data.subarray(holdStart, at));
      carried = null;
      holding = false;
      state = OTHER;
      spanStart = at + 1;
      const controls: number[] = [];
      const params: number[] = [];
      for (const b of held) {
        if (b >= 0x20 && b < 0x40) params.push(b);
        else if (b < 0x80) controls.push(b);
        // Bytes that make no character are skipped by the parser too.
      }
      let countEnd = 0;
      while (countEnd < params.length && isDigit(params[countEnd])) countEnd++;
      const rest = Uint8Array.from([...params.slice(countEnd), final]);
      if (controls.length > 0) parts.push(Uint8Array.from(controls));
      parts.push(kind === "repeat" ? { count, rest } : withCount(bound, rest));
    };

    // One character `c`, whose last byte is at `at`, in any state but OTHER.
    const step = (c: number, at: number) => {
      if (c === ESC) return leave(ESCAPE);
      if (c === C1_CSI) return enterCsi(at + 1);
      if (endsSequence(c)) return leave(OTHER);
      if (state === ESCAPE) {
        if (c === 0x5b) enterCsi(at + 1);
        else if (!passesInSequence(c)) state = OTHER;
        return;
      }
      if (passesInSequence(c)) return;
      if (state === CSI_IGNORE) {
        if (c >= 0x40 && c < 0x7f) state = OTHER;
        return;
      }
      // A character from U+00A0 on is an error inside a sequence: the parser drops the sequence.
      if (c >= 0xa0) return leave(OTHER);
      if (c >= 0x40) return dispatch(c, at);
      if (c < 0x30) {
        collected = (collected << 8) | c;
        state = CSI_INTERMEDIATE;
        return countComplete();
      }
      if (state === CSI_INTERMEDIATE || (c >= 0x3c && state === CSI_PARAM)) return leave(CSI_IGNORE);
      if (c >= 0x3c) {
        // A private marker, which no counted sequence has.
        collected = c;
        state = CSI_PARAM;
        return leave(CSI_PARAM);
      }
      state = CSI_PARAM;
      if (countDone) return;
      if (isDigit(c)) count = Math.min(count * 10 + (c - 0x30), MAX_PARAM);
      else countComplete();
    };

    for (let i = 0; i < n; i++) {
      if (state === OTHER && need === 0) {
        // Only ESC and C1 CSI (0xC2 0x9B) leave these states: skip to the next ESC or 0xC2.
        if (nextEsc < i) {
          const at = data.indexOf(ESC, i);
          nextEsc = at < 0 ? n : at;
        }
        if (nextLead < i) {
          const at = data.indexOf(C1_LEAD, i);
          nextLead = at < 0 ? n : at;
        }
        i = Math.min(nextEsc, nextLead);
        if (i >= n) break;
        if (i === nextEsc) state = ESCAPE;
        else [need, bytes, bits] = [1, 2, C1_LEAD & 0x1f];
        continue;
      }
      const b = data[i];
      if (need > 0) {
        if ((b & 0xc0) === 0x80) {
          bits = (bits << 6) | (b & 0x3f);
          if (--need > 0 || !isCharacter(bits, bytes)) continue;
          if (state !== OTHER) step(bits, i);
          else if (bits === C1_CSI) enterCsi(i + 1);
          continue;
        }
        // Not a continuation: the character under way makes nothing and this byte starts anew.
        need = 0;
        if (state === OTHER) {
          i--;
          continue;
        }
      }
      if (b < 0x80) step(b, i);
      else if ((b & 0xe0) === 0xc0) [need, bytes, bits] = [1, 2, b & 0x1f];
      else if ((b & 0xf0) === 0xe0) [need, bytes, bits] = [2, 3, b & 0x0f];
      else if ((b & 0xf8) === 0xf0) [need, bytes, bits] = [3, 4, b & 0x07];
      // Any other byte makes no character.
    }

    if (holding) {
      pass(spanStart, holdStart);
      carried = joined(carried, data.subarray(holdStart, n));
      if (carried.length > HELD_LIMIT) release();
    } else pass(spanStart, n);
    return parts;
  };

  return { feed, largest };
}
