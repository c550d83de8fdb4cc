// Output for a terminal with the count of every counted sequence clamped to its screen
// (countClamp). A repeat (REP) is written once the terminal has processed all output before
// it, with its count set to the columns left on the line at that moment; output that comes
// meanwhile waits for it. A guard on the terminal's parser hooks leaves out any counted
// sequence whose count is still over the largest screen (one the clamp let pass as it was),
// so no count the screen cannot show reaches the terminal's loops.
import type { IDisposable, Terminal } from "@xterm/xterm";
import {
  COUNTED_SEQUENCES,
  createCountClamp,
  withCount,
  type ClampedPart,
  type CountKind,
  type PendingRepeat,
} from "./countClamp";

export interface ClampedOutput {
  /** Writes output to the terminal; `done` runs once the terminal has processed it. */
  write(data: Uint8Array, done: () => void): void;
  /** How many counted sequences the guard has left out. */
  readonly leftOut: number;
  /** Writes nothing more and takes the guard off the terminal. */
  dispose(): void;
}

/** The columns a repeat can fill now: to the end of the cursor's line, or a whole line when
 *  the cursor waits at the end of one to wrap. */
export function columnsLeft(terminal: Terminal): number {
  const x = terminal.buffer.active.cursorX;
  if (x < terminal.cols) return terminal.cols - x;
  return terminal.modes.wraparoundMode ? terminal.cols : 1;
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

export function clampedOutput(terminal: Terminal): ClampedOutput {
  const clamp = createCountClamp({
    get rows() {
      return terminal.rows;
    },
    get cols() {
      return terminal.cols;
    },
  });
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
      send([withCount(Math.min(repeat.count, columnsLeft(terminal)), repeat.rest), ...parts.slice(at + 1)], done);
      while (!repeating && waiting.length > 0) {
        const next = waiting.shift()!;
        send(next.parts, next.done);
      }
    });
  };

  const limit = (kind: CountKind) =>
    kind === "lines" ? Math.max(clamp.largest.rows, terminal.rows) : Math.max(clamp.largest.cols, terminal.cols);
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
