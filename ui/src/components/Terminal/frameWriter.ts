// Output for a terminal. While the terminal is idle, output is written at once (what arrives
// in the same task goes in one piece), so an echo is drawn in the next frame; while a write
// is being processed, output is gathered and written once per frame in one piece. While
// output streams (the last write was large and has just been processed, or is still being
// processed), it is gathered into larger pieces: each write makes the screen be drawn again,
// and a drawing costs the same for a line as for a screenful. Each piece pushed settles when
// the terminal has processed the write that carried it, so whoever waits for it takes output
// only as fast as the terminal shows it.

/** Runs `run` once, at the next frame; answers a function that cancels it. */
export type FrameScheduler = (run: () => void) => () => void;

/** Runs `run` once after `ms`; answers a function that cancels it. */
export type DelayScheduler = (ms: number, run: () => void) => () => void;

/** Writes bytes to the terminal and calls `done` once they have been processed. */
export type TerminalWrite = (data: Uint8Array, done: () => void) => void;

export interface FrameWriter {
  /** Writes bytes now when idle, else at the next frame; settles once the terminal has processed them. */
  push(data: Uint8Array): Promise<void>;
  /** Writes nothing more and settles everything still queued or being written. */
  dispose(): void;
}

/** The writer's sense of time: frames, the end of the current task, delays and the clock. */
export interface WriterClock {
  frame: FrameScheduler;
  afterTask: FrameScheduler;
  delay: DelayScheduler;
  now: () => number;
}

/** A frame stops coming while the window is hidden; output then goes out after this wait. */
export const HIDDEN_FRAME_MS = 100;
/** A write of at least this many bytes means output is streaming. */
export const STREAMING_BYTES = 64 << 10;
/** While output streams, a write waits for this many bytes… */
export const STREAM_PIECE_BYTES = 768 << 10;
/** …or, from its first byte, for this long, whichever comes first. Output that follows a
 *  streaming write within this time still counts as streaming. */
export const STREAM_GATHER_MS = 250;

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

/** A timer. */
export const afterDelay: DelayScheduler = (ms, run) => {
  const timer = setTimeout(run, ms);
  return () => clearTimeout(timer);
};

export const pageClock: WriterClock = {
  frame: nextFrame,
  afterTask,
  delay: afterDelay,
  now: () => performance.now(),
};

export function createFrameWriter(write: TerminalWrite, clock: WriterClock = pageClock): FrameWriter {
  let pieces: Uint8Array[] = [];
  let size = 0;
  let waiting: (() => void)[] = [];
  const writing = new Set<() => void>();
  // The flush to come: how it was scheduled, and how to call it off.
  let pending: { cancel: () => void; gathering: boolean } | null = null;
  let disposed = false;
  let lastWriteBytes = 0;
  let lastProcessedAt = -Infinity;

  const streaming = () =>
    lastWriteBytes >= STREAMING_BYTES && (writing.size > 0 || clock.now() - lastProcessedAt < STREAM_GATHER_MS);

  const flush = () => {
    pending = null;
    const batch = joined(pieces, size);
    const settle = waiting;
    pieces = [];
    size = 0;
    waiting = [];
    lastWriteBytes = batch.length;
    const done = () => {
      if (!writing.delete(done)) return;
      lastProcessedAt = clock.now();
      for (const resolve of settle) resolve();
    };
    writing.add(done);
    if (batch.length === 0) done();
    else write(batch, done);
  };

  const atNextFrame = () => {
    pending = { cancel: clock.frame(flush), gathering: false };
  };

  const gather = () => {
    let cancelFrame: (() => void) | null = null;
    const cancelDelay = clock.delay(STREAM_GATHER_MS, () => {
      cancelFrame = clock.frame(flush);
    });
    pending = {
      cancel: () => {
        cancelDelay();
        cancelFrame?.();
      },
      gathering: true,
    };
  };

  return {
    push(data) {
      if (disposed) return Promise.resolve();
      pieces.push(data);
      size += data.length;
      if (pending?.gathering && size >= STREAM_PIECE_BYTES) {
        pending.cancel();
        atNextFrame();
      } else if (!pending) {
        if (streaming() && size < STREAM_PIECE_BYTES) gather();
        else if (writing.size > 0 || streaming()) atNextFrame();
        else pending = { cancel: clock.afterTask(flush), gathering: false };
      }
      return new Promise((resolve) => waiting.push(resolve));
    },
    dispose() {
      disposed = true;
      pending?.cancel();
      pending = null;
      for (const done of [...writing]) done();
      for (const resolve of waiting) resolve();
      pieces = [];
      waiting = [];
    },
  };
}
