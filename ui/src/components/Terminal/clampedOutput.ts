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

  // Writes the bytes before the first repeat, then (once they are processed) the repeat with
  // its count and what follows it.
  const send = (parts: ClampedPart[], done: () => void) => {
    const at = parts.findIndex(isRepeat);
    if (at < 0) return terminal.write(bytesOf(parts), done);
    const repeat = parts[at] as PendingRepeat;
    repeating = true;
    terminal.write(bytesOf(parts.slice(0, at)), () => {
      if (disposed) return;
      repeating = false;
      const count = repeatCount(repeat.count, terminal, repeatedWidth(terminal));
      send([withCount(count, repeat.rest), ...parts.slice(at + 1)], done);
      while (!repeating && waiting.length > 0) {
        const next = waiting.shift()!;
        send(next.parts, next.done);
      }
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
