// Output for a terminal with what it may cost clamped to its screen (countClamp). A repeat
// (REP) over the screen is written once the terminal has processed all output before it, with
// its count set for the character it repeats at that moment; output that comes meanwhile waits
// for it. A guard on the terminal's parser hooks leaves out any counted sequence whose count
// is still over what the clamp writes for the largest screen (one the clamp let pass as it
// was), so no count the screen cannot show reaches the terminal's loops.
import type { IDisposable, Terminal } from "@xterm/xterm";
import {
  COUNTED_SEQUENCES,
  createCountClamp,
  insertedRepeat,
  largestCount,
  repeatCount,
  withCount,
  type ClampedPart,
  type CountKind,
  type PendingRepeat,
} from "./countClamp";
import type { CharWidth } from "./serverWidths";

export interface ClampedOutput {
  /** Writes output to the terminal; `done` runs once the terminal has processed it. */
  write(data: Uint8Array, done: () => void): void;
  /** How many counted sequences the guard has left out. */
  readonly leftOut: number;
  /** Writes nothing more and takes the guard off the terminal. */
  dispose(): void;
}

/** The columns of the character a repeat would repeat now: the one before the cursor. */
export function repeatedWidth(terminal: Terminal): number {
  const buffer = terminal.buffer.active;
  const x = Math.min(buffer.cursorX, terminal.cols) - 1;
  const before = x >= 0 ? buffer.getLine(buffer.baseY + buffer.cursorY)?.getCell(x) : undefined;
  // The second half of a wide character is a cell of no width.
  return before?.getWidth() === 0 ? 2 : 1;
}

const isRepeat = (part: ClampedPart): part is PendingRepeat => !(part instanceof Uint8Array);

function bytesOf(parts: ClampedPart[]): Uint8Array {
  const pieces = parts as Uint8Array[];
  if (pieces.length === 1) return pieces[0];
  const out = new Uint8Array(pieces.reduce((size, p) => size + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export function clampedOutput(terminal: Terminal, widthOf: CharWidth): ClampedOutput {
  const clamp = createCountClamp(
    {
      get rows() {
        return terminal.rows;
      },
      get cols() {
        return terminal.cols;
      },
    },
    widthOf,
  );
  const waiting: { parts: ClampedPart[]; done: () => void }[] = [];
  let repeating = false;
  let disposed = false;
  let leftOut = 0;

  // Carries out a repeat asked for `count` times (`rest`: the bytes after its count), then
  // `next`. In insert mode with auto-wrap, a first repeat fills the cursor's line or starts
  // the next one, and shows whether there is a character to repeat at all (the cursor moves);
  // the rest is written over but for the line it ends on. The character is written out for
  // that (a sequence in between leaves a repeat nothing to repeat), and a sequence ends it all,
  // as the repeat's own end does, so that no mark after it joins the last cell.
  const repeatNow = (count: number, rest: Uint8Array, next: () => void) => {
    const width = repeatedWidth(terminal);
    const asked = repeatCount(count, terminal, width);
    if (!terminal.modes.insertMode || !terminal.modes.wraparoundMode)
      return terminal.write(withCount(asked, rest), next);
    const buffer = terminal.buffer.active;
    const roomAt = (x: number) => Math.floor((terminal.cols - Math.min(x, terminal.cols)) / width);
    const before = [buffer.cursorX, buffer.cursorY, buffer.baseY].join();
    const first = Math.min(asked, Math.max(1, roomAt(buffer.cursorX)));
    terminal.write(withCount(first, rest), () => {
      if (disposed) return;
      if (first === asked || [buffer.cursorX, buffer.cursorY, buffer.baseY].join() === before) return next();
      const cell =
        buffer
          .getLine(buffer.baseY + buffer.cursorY)
          ?.getCell(buffer.cursorX - width)
          ?.getChars() ?? "";
      const { overwrite, insert } = insertedRepeat(asked - first, terminal.cols, width, roomAt(buffer.cursorX));
      const repeated = (n: number) => (n > 0 ? cell + (n > 1 ? `\x1b[${n - 1}b` : "") : "");
      const text = `\x1b[4l${repeated(overwrite)}\x1b[4h${repeated(insert)}\x1b[4h`;
      terminal.write(new TextEncoder().encode(text), next);
    });
  };

  // Writes the bytes before the first repeat, then (once they are processed) the repeat with
  // its count and what follows it.
  const send = (parts: ClampedPart[], done: () => void) => {
    const at = parts.findIndex(isRepeat);
    if (at < 0) return terminal.write(bytesOf(parts), done);
    const repeat = parts[at] as PendingRepeat;
    repeating = true;
    terminal.write(bytesOf(parts.slice(0, at)), () => {
      if (disposed) return;
      repeatNow(repeat.count, repeat.rest, () => {
        if (disposed) return;
        repeating = false;
        send(parts.slice(at + 1), done);
        while (!repeating && waiting.length > 0) {
          const next = waiting.shift()!;
          send(next.parts, next.done);
        }
      });
    });
  };

  const limit = (kind: CountKind) =>
    largestCount(kind, {
      rows: Math.max(clamp.largest.rows, terminal.rows),
      cols: Math.max(clamp.largest.cols, terminal.cols),
    });
  const guards: IDisposable[] = COUNTED_SEQUENCES.map(({ final, intermediates, kind }) =>
    terminal.parser.registerCsiHandler({ final, ...(intermediates ? { intermediates } : {}) }, (params) => {
      const count = typeof params[0] === "number" ? params[0] : 0;
      if (count <= limit(kind)) return false;
      leftOut++;
      return true;
    }),
  );

  return {
    write(data, done) {
      if (disposed) return;
      const parts = clamp.feed(data);
      if (repeating) waiting.push({ parts, done });
      else send(parts, done);
    },
    get leftOut() {
      return leftOut;
    },
    dispose() {
      disposed = true;
      waiting.length = 0;
      for (const guard of guards) guard.dispose();
    },
  };
}
