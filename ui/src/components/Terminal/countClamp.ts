// What output may cost, held to the screen before the terminal sees it. The terminal does a
// count's work once per line or cell it names (two list splices a line for IL, DL, SU and SD,
// a step a tab stop for CHT and CBT, a cell drawn a repeat for REP), so a count of 2^31-1
// would keep the page busy for good; and it adds every combining mark to the cell it joins,
// so a hundred thousand marks make one cell that no page draws. Counts over the screen are
// cut to what the screen can show: lines to the rows, characters to the columns, and a repeat
// (REP) to what rewrites every row it can reach, which depends on the width of the character
// repeated and on the terminal's modes, which only the terminal knows then (a
// `PendingRepeat`); in insert mode only its last line is inserted. A cell keeps at most
// `MAX_MARKS` marks, as other terminals keep a few; later marks on it are left out.
//
// Output is read as the terminal's parser reads it: UTF-8 with the same rules for what is a
// character, the C1 controls as characters U+0080 to U+009F, and the states of the parser's
// table, with the same ways in and out (a string ends at ESC, at ST, and for OSC at BEL; a
// CSI starts after ESC or as C1 CSI whatever state came before), the same controls carried
// out inside sequences, and the same points where the parser forgets the character that a
// mark would join (a control carried out, a sequence or string ended). (The terminal's
// decoder can drop a character whose second byte is 0x80 when a write ends inside it; a count
// that gets through that way is left to the guard of `clampedOutput`.) Controls inside a
// sequence are carried out by the parser as they come, so a rewritten sequence has them
// before its parameters. Absolute positions (CUP, HVP, CHA, HPA, VPA, DECSTBM) are limited
// by the terminal itself at no cost per count and pass as they are.
import type { CharWidth } from "./serverWidths";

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

/** The most combining marks (characters of no width) one cell keeps. */
export const MAX_MARKS = 10;

/** The largest count of each kind that passes as it is: what the screen can show. A repeat
 *  passes up to a line's worth (in insert mode each character shifts the rest of the line); a
 *  longer one is set by the terminal's state when it comes. */
export const COUNT_BOUNDS: Record<CountKind, (screen: Screen) => number> = {
  lines: ({ rows }) => rows,
  columns: ({ cols }) => cols,
  repeat: ({ cols }) => cols,
};

/** The count a repeat of a character of `width` columns is carried out with: as asked up to
 *  what rewrites the cursor's line and then every row (all the screen shows of it then is the
 *  character), past that a count with the same remainder per line, so that the screen ends as
 *  the count asked for leaves it. */
export function repeatCount(asked: number, { rows, cols }: Screen, width: number): number {
  const perLine = Math.max(1, Math.floor(cols / Math.max(1, width)));
  const enough = (rows + 1) * perLine;
  return asked <= enough ? asked : enough + ((asked - enough) % perLine);
}

/** A repeat in insert mode, where the terminal shifts the rest of the line for every
 *  character: past the line the cursor is on (where `room` more characters fit), every row it
 *  fills ends as it would if written over, so only the characters on the line where it ends
 *  need inserting. The repeat is carried out as `overwrite` characters written over, then
 *  `insert` inserted. */
export function insertedRepeat(
  count: number,
  cols: number,
  width: number,
  room: number,
): { overwrite: number; insert: number } {
  const perLine = Math.max(1, Math.floor(cols / Math.max(1, width)));
  const insert = count <= room ? count : (count - room) % perLine;
  return { overwrite: count - insert, insert };
}

/** The largest count of a kind that the clamp writes for a screen. */
export function largestCount(kind: CountKind, { rows, cols }: Screen): number {
  return kind === "lines" ? rows : kind === "columns" ? cols : (rows + 2) * cols;
}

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

// The parser's states, as its table has them.
const GROUND = 0;
const ESCAPE = 1;
const ESC_INTERMEDIATE = 2;
const CSI_ENTRY = 3;
const CSI_PARAM = 4;
const CSI_INTERMEDIATE = 5;
const CSI_IGNORE = 6;
const OSC_STRING = 7;
const DCS_ENTRY = 8;
const DCS_PARAM = 9;
const DCS_INTERMEDIATE = 10;
const DCS_IGNORE = 11;
const DCS_PASSTHROUGH = 12;
const SOS_PM_APC_STRING = 13;

const ESC = 0x1b;
const C1_CSI = 0x9b;
const C1_ST = 0x9c;
/** The first character with no width for the terminal; every one below it takes a column. */
const FIRST_MARK = 0x300;

const isDigit = (c: number) => c >= 0x30 && c <= 0x39;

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

/** Where a DCS's header leads with the character `c` (not a control): `state` stays while it reads parameters. */
function dcsHeader(state: number, c: number): number {
  if (c >= 0x80) return GROUND; // an error for the parser: the string is dropped
  if (c >= 0x40) return c === 0x7f ? state : DCS_PASSTHROUGH;
  if (c < 0x30) return DCS_INTERMEDIATE;
  if (state === DCS_INTERMEDIATE || (c >= 0x3c && state === DCS_PARAM)) return DCS_IGNORE;
  return DCS_PARAM;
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

/** A clamp for one terminal's output; `screen` reads its grid size at the moment, `widthOf`
 *  gives each character's columns as the terminal counts them. */
export function createCountClamp(screen: Screen, widthOf: CharWidth): CountClamp {
  // What is kept from one piece of output to the next: the parser state; a UTF-8 character
  // under way (continuation bytes still to come, its bits and byte count), or in text its
  // bytes so far (it may be a mark to leave out); of the CSI being read, whether it is held
  // back (it may yet need a new count), its bytes so far when it began in an earlier piece,
  // its first parameter, whether that is complete, and the parser's key of what it collected
  // (intermediates, private marker); and of the last character drawn, the columns of the
  // cell a mark would join (0: none to join) and the marks that cell has.
  const kept = {
    state: GROUND,
    need: 0,
    bits: 0,
    bytes: 0,
    partial: null as Uint8Array | null,
    holding: false,
    carried: null as Uint8Array | null,
    count: 0,
    countDone: false,
    collected: 0,
    joinWidth: 0,
    marks: 0,
  };
  const largest: Screen = { rows: 0, cols: 0 };

  // One loop with the state in local variables: this runs over every byte of output.
  const feed = (piece: Uint8Array): ClampedPart[] => {
    let { state, need, bits, bytes, holding, carried, count, countDone, collected, joinWidth, marks } = kept;
    const data = kept.partial ? joined(kept.partial, piece) : piece;
    if (kept.partial) need = 0;
    kept.partial = null;
    const parts: ClampedPart[] = [];
    const n = data.length;
    // Bytes from `spanStart` on go out as they are; a held CSI's bytes start at `holdStart`
    // (the bytes of an earlier piece in `carried`). Releasing a held CSI lets it go out as it is.
    let spanStart = 0;
    let holdStart = 0;
    // Where the character being read began.
    let charStart = 0;

    for (let i = 0; i < n; i++) {
      if (state === GROUND && need === 0) {
        // ASCII text: characters of one column each, which a mark after them joins.
        const from = i;
        while (i < n && data[i] >= 0x20 && data[i] < 0x7f) i++;
        if (i > from) [joinWidth, marks] = [1, 0];
        if (i >= n) break;
      }

      // The next character, `c`, whose last byte is at `i`.
      const b = data[i];
      let c: number;
      if (need > 0 && (b & 0xc0) === 0x80) {
        bits = (bits << 6) | (b & 0x3f);
        if (--need > 0 || !isCharacter(bits, bytes)) continue;
        c = bits;
      } else {
        // A character under way that this byte does not continue makes nothing.
        need = 0;
        charStart = i;
        if (b >= 0x80) {
          if ((b & 0xe0) === 0xc0) [need, bytes, bits] = [1, 2, b & 0x1f];
          else if ((b & 0xf0) === 0xe0) [need, bytes, bits] = [2, 3, b & 0x0f];
          else if ((b & 0xf8) === 0xf0) [need, bytes, bits] = [3, 4, b & 0x07];
          // Any other byte makes no character.
          continue;
        }
        c = b;
      }

      // Where the character leads, as the parser's table says: `next` is the state after it;
      // `forget` whether the parser forgets the character that a mark would join (a control
      // carried out, a sequence or string ended). A CSI held back goes out as it is unless it
      // is still being read.
      let next = state;
      let forget = false;
      if (c === ESC) {
        next = ESCAPE;
        forget = state === OSC_STRING || state === DCS_PASSTHROUGH;
      } else if (c === 0x18 || c === 0x1a || (c >= 0x80 && c < 0xa0)) {
        if (c === C1_CSI) next = CSI_ENTRY;
        else if (c === 0x9d) next = OSC_STRING;
        else if (c === 0x90) next = DCS_ENTRY;
        else if (c === 0x98 || c === 0x9e || c === 0x9f) next = SOS_PM_APC_STRING;
        else {
          next = GROUND;
          forget = c !== C1_ST || state === OSC_STRING || state === DCS_PASSTHROUGH;
        }
      } else if (state === GROUND) {
        if (c < 0x20) joinWidth = 0;
        else if (c !== 0x7f) {
          // A character drawn: a mark joins the cell before it, and past the cell's limit is left out.
          const width = c < FIRST_MARK ? 1 : widthOf(c);
          if (width > 0 || joinWidth === 0) [joinWidth, marks] = [width, 0];
          else if (marks < MAX_MARKS) marks++;
          else {
            if (charStart > spanStart) parts.push(data.subarray(spanStart, charStart));
            spanStart = i + 1;
          }
        }
        continue;
      } else if (state === OSC_STRING) {
        if (c !== 0x07) continue;
        next = GROUND;
        forget = true;
      } else if (state === SOS_PM_APC_STRING || state === DCS_PASSTHROUGH || state === DCS_IGNORE) {
        if (c < 0xa0 || state !== SOS_PM_APC_STRING) continue;
        next = GROUND; // an error for the parser
      } else if (state >= DCS_ENTRY) {
        if (c < 0x20) continue;
        next = dcsHeader(state, c);
      } else if (c < 0x20 || c === 0x7f) {
        // Controls are carried out inside a sequence, DEL is skipped there.
        if (c !== 0x7f) joinWidth = 0;
        continue;
      } else if (state === ESCAPE || state === ESC_INTERMEDIATE) {
        if (c >= 0xa0) next = GROUND;
        else if (c < 0x30) next = ESC_INTERMEDIATE;
        else if (state === ESC_INTERMEDIATE) [next, forget] = [GROUND, true];
        else if (c === 0x5b) next = CSI_ENTRY;
        else if (c === 0x5d) next = OSC_STRING;
        else if (c === 0x50) next = DCS_ENTRY;
        else if (c === 0x58 || c === 0x5e || c === 0x5f) next = SOS_PM_APC_STRING;
        else [next, forget] = [GROUND, true];
      } else if (state === CSI_IGNORE) {
        if (c < 0x40 || c >= 0x7f) continue;
        next = GROUND;
      } else if (c >= 0xa0)
        next = GROUND; // an error for the parser: the sequence is dropped
      else if (c >= 0x40) {
        // The final byte: a counted sequence with its count over the screen goes out clamped.
        next = GROUND;
        forget = true;
        const kind = !holding ? undefined : collected === 0 ? KIND_OF_FINAL[c] : KINDS.get((collected << 8) | c);
        if (kind !== undefined) {
          const { rows, cols } = screen;
          if (rows > largest.rows) largest.rows = rows;
          if (cols > largest.cols) largest.cols = cols;
          const bound = COUNT_BOUNDS[kind]({ rows, cols });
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

      if (forget) joinWidth = 0;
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
    } else {
      // A character of text still under way waits for its last bytes: it may be a mark to leave out.
      const end = state === GROUND && need > 0 ? charStart : n;
      if (end > spanStart) parts.push(data.subarray(spanStart, end));
      if (end < n) {
        kept.partial = data.slice(end);
        need = 0;
      }
    }
    Object.assign(kept, { state, need, bits, bytes, holding, carried, count, countDone, collected, joinWidth, marks });
    return parts;
  };

  return { feed, largest };
}
