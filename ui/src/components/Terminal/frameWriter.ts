// Output for a terminal. While the terminal is idle, output is written at once (what arrives
// in the same task goes in one piece), so an echo is drawn in the next frame; while a write
// is being processed, output is gathered and written once per frame in one piece. Each piece
// pushed settles when the terminal has processed the write that carried it, so whoever
// waits for it takes output only as fast as the terminal shows it.

/** Runs `run` once, at the next frame; answers a function that cancels it. */
export type FrameScheduler = (run: () => void) => () => void;

/** Writes bytes to the terminal and calls `done` once they have been processed. */
export type TerminalWrite = (data: Uint8Array, done: () => void) => void;

export interface FrameWriter {
  /** Writes bytes now when idle, else at the next frame; settles once the terminal has processed them. */
  push(data: Uint8Array): Promise<void>;
  /** Writes nothing more and settles everything still queued or being written. */
  dispose(): void;
}

/** A frame stops coming while the window is hidden; output then goes out after this wait. */
export const HIDDEN_FRAME_MS = 100;

/** The next animation frame, or a timer when frames stop coming. */
export const nextFrame: FrameScheduler = (run) => {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  const frame = requestAnimationFrame(once);
  const timer = setTimeout(once, HIDDEN_FRAME_MS);
  return () => {
    ran = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
};

function joined(pieces: Uint8Array[], size: number): Uint8Array {
  if (pieces.length === 1) return pieces[0];
  const out = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

/** Runs `run` once, after the current task: output that arrives together is written together. */
export const afterTask: FrameScheduler = (run) => {
  let cancelled = false;
  queueMicrotask(() => {
    if (!cancelled) run();
  });
  return () => {
    cancelled = true;
  };
};

export function createFrameWriter(
  write: TerminalWrite,
  schedule: FrameScheduler = nextFrame,
  scheduleIdle: FrameScheduler = afterTask,
): FrameWriter {
  let pieces: Uint8Array[] = [];
  let size = 0;
  let waiting: (() => void)[] = [];
  const writing = new Set<() => void>();
  let cancel: (() => void) | null = null;
  let disposed = false;

  const flush = () => {
    cancel = null;
    const batch = joined(pieces, size);
    const settle = waiting;
    pieces = [];
    size = 0;
    waiting = [];
    const done = () => {
      if (!writing.delete(done)) return;
      for (const resolve of settle) resolve();
    };
    writing.add(done);
    if (batch.length === 0) done();
    else write(batch, done);
  };

  return {
    push(data) {
      if (disposed) return Promise.resolve();
      pieces.push(data);
      size += data.length;
      if (!cancel) cancel = writing.size === 0 ? scheduleIdle(flush) : schedule(flush);
      return new Promise((resolve) => waiting.push(resolve));
    },
    dispose() {
      disposed = true;
      cancel?.();
      cancel = null;
      for (const done of [...writing]) done();
      for (const resolve of waiting) resolve();
      pieces = [];
      waiting = [];
    },
  };
}
