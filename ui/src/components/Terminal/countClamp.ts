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
/** The kinds of the sequences without intermediates, by final byte: the ones output is full of. */
const KIND_OF_FINAL: (CountKind | undefined)[] = Array.from({ length: 0x80 }, (_, final) => KINDS.get(final));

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

/** Whether the UTF-8 decoder of the terminal makes a character of these bits and byte count. */
function isCharacter(c: number, bytes: number): boolean {
  if (bytes === 2) return c >= 0x80;
  if (bytes === 3) return c >= 0x800 && (c < 0xd800 || c > 0xdfff) && c !== 0xfeff;
  return c >= 0x10000 && c <= 0x10ffff;
}

/** Bytes looked at one by one before the engine's search takes over. */
const NEAR_BYTES = 16;

const indexOrEnd = (data: Uint8Array, byte: number, from: number) => {
  const at = data.indexOf(byte, from);
  return at < 0 ? data.length : at;
};

function joined(a: Uint8Array | null, b: Uint8Array): Uint8Array {
  if (!a || a.length === 0) return b.slice();
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}

/** The parts a counted sequence goes out as with its count clamped: the controls that came
 *  inside it (the parser carries them out as they come), then its parameters from the count on.
 *  `held` is what came between the introducer and the final byte. */
function clampedParts(held: Uint8Array, final: number, kind: CountKind, count: number, bound: number): ClampedPart[] {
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
  const clamped = kind === "repeat" ? { count, rest } : withCount(bound, rest);
  return controls.length > 0 ? [Uint8Array.from(controls), clamped] : [clamped];
}

/** A clamp for one terminal's output; `screen` reads its grid size at the moment. */
export function createCountClamp(screen: Screen): CountClamp {
  // What is kept from one piece of output to the next: the parser state; a UTF-8 character
  // under way (continuation bytes still to come, its bits and byte count); and of the CSI being
  // read, whether it is held back (it may yet need a new count), its bytes so far when it began
  // in an earlier piece, its first parameter, whether that is complete, and the parser's key of
  // what it collected (intermediates, private marker).
  const kept = {
    state: OTHER,
    need: 0,
    bits: 0,
    bytes: 0,
    holding: false,
    carried: null as Uint8Array | null,
    count: 0,
    countDone: false,
    collected: 0,
  };
  const largest: Screen = { rows: 0, cols: 0 };

  // One loop with the state in local variables: this runs over every byte of output.
  const feed = (data: Uint8Array): ClampedPart[] => {
    let { state, need, bits, bytes, holding, carried, count, countDone, collected } = kept;
    const parts: ClampedPart[] = [];
    const n = data.length;
    // Bytes from `spanStart` on go out as they are; a held CSI's bytes start at `holdStart`
    // (the bytes of an earlier piece in `carried`). Releasing a held CSI lets it go out as it is.
    let spanStart = 0;
    let holdStart = 0;
    // Where the engine's search found the next ESC and 0xC2.
    let nextEsc = -1;
    let nextLead = -1;

    for (let i = 0; i < n; i++) {
      if (state === OTHER && need === 0) {
        // Only ESC and C1 CSI (0xC2 0x9B) leave these states: skip to the next ESC or 0xC2, a
        // few bytes one by one (output full of sequences), then with the engine's search (text).
        const near = Math.min(n, i + NEAR_BYTES);
        while (i < near && data[i] !== ESC && data[i] !== C1_LEAD) i++;
        if (i === near && i < n) {
          if (nextEsc < i) nextEsc = indexOrEnd(data, ESC, i);
          if (nextLead < i) nextLead = indexOrEnd(data, C1_LEAD, i);
          i = Math.min(nextEsc, nextLead);
        }
        if (i >= n) break;
        if (data[i] === ESC) state = ESCAPE;
        else [need, bytes, bits] = [1, 2, C1_LEAD & 0x1f];
        continue;
      }

      // The next character, `c`, whose last byte is at `i`.
      const b = data[i];
      let c: number;
      if (need > 0 && (b & 0xc0) === 0x80) {
        bits = (bits << 6) | (b & 0x3f);
        if (--need > 0 || !isCharacter(bits, bytes)) continue;
        c = bits;
      } else {
        if (need > 0) {
          // Not a continuation: the character under way makes nothing and this byte starts anew.
          need = 0;
          if (state === OTHER) {
            i--;
            continue;
          }
        }
        if (b >= 0x80) {
          if ((b & 0xe0) === 0xc0) [need, bytes, bits] = [1, 2, b & 0x1f];
          else if ((b & 0xf0) === 0xe0) [need, bytes, bits] = [2, 3, b & 0x0f];
          else if ((b & 0xf8) === 0xf0) [need, bytes, bits] = [3, 4, b & 0x07];
          // Any other byte makes no character.
          continue;
        }
        c = b;
      }

      // Where the character leads: `next` is the state after it; a CSI held back goes out as
      // it is unless it is still being read.
      let next = state;
      if (c === ESC) next = ESCAPE;
      else if (c === C1_CSI || (state === ESCAPE && c === 0x5b)) next = CSI_ENTRY;
      else if (c === 0x18 || c === 0x1a || (c >= 0x80 && c < 0xa0)) next = OTHER;
      else if (state === OTHER || passesInSequence(c)) continue;
      else if (state === ESCAPE) next = OTHER;
      else if (state === CSI_IGNORE) {
        if (c < 0x40 || c >= 0x7f) continue;
        next = OTHER;
      } else if (c >= 0xa0)
        next = OTHER; // an error for the parser: the sequence is dropped
      else if (c >= 0x40) {
        // The final byte: a counted sequence with its count over the screen goes out clamped.
        next = OTHER;
        const kind = !holding ? undefined : collected === 0 ? KIND_OF_FINAL[c] : KINDS.get((collected << 8) | c);
        if (kind !== undefined) {
          const { rows, cols } = screen;
          if (rows > largest.rows) largest.rows = rows;
          if (cols > largest.cols) largest.cols = cols;
          const bound = kind === "lines" ? rows : kind === "columns" ? cols : 1;
          if (count > bound) {
            if (holdStart > spanStart) parts.push(data.subarray(spanStart, holdStart));
            parts.push(...clampedParts(joined(carried, data.subarray(holdStart, i)), c, kind, count, bound));
            spanStart = i + 1;
            carried = null;
            holding = false;
          }
        }
      } else if (c < 0x30) {
        collected = (collected << 8) | c;
        countDone = true;
        next = CSI_INTERMEDIATE;
      } else if (state === CSI_INTERMEDIATE || (c >= 0x3c && state === CSI_PARAM)) next = CSI_IGNORE;
      else if (c >= 0x3c) {
        // A private marker, which no counted sequence has.
        collected = c;
        countDone = true;
        count = 0;
        next = CSI_PARAM;
      } else {
        // A parameter's digit or separator: only the first parameter's end can change anything.
        next = state = CSI_PARAM;
        if (countDone) continue;
        if (c <= 0x39) {
          count = count * 10 + (c - 0x30);
          if (count > MAX_PARAM) count = MAX_PARAM;
          continue;
        }
        countDone = true;
      }

      if (holding && ((next !== CSI_PARAM && next !== CSI_INTERMEDIATE) || (countDone && count <= 1))) {
        // Written as it is: the sequence has ended, or it can no longer need a new count.
        if (carried) parts.push(carried);
        carried = null;
        holding = false;
      }
      if (next === CSI_ENTRY) {
        holding = true;
        holdStart = i + 1;
        count = 0;
        countDone = false;
        collected = 0;
      }
      state = next;
    }

    if (holding) {
      if (holdStart > spanStart) parts.push(data.subarray(spanStart, holdStart));
      carried = joined(carried, data.subarray(holdStart, n));
      if (carried.length > HELD_LIMIT) {
        parts.push(carried);
        carried = null;
        holding = false;
      }
    } else if (n > spanStart) parts.push(data.subarray(spanStart, n));
    Object.assign(kept, { state, need, bits, bytes, holding, carried, count, countDone, collected });
    return parts;
  };

  return { feed, largest };
}
