// Output for a terminal. While the terminal is idle, output is written at once (what arrives
// in the same task goes in one piece); a small write (an echo) is also drawn at once (at most
// once a frame), so an echo does not wait for the next frame, while a larger one (a program
// redrawing its screen, whose output comes in pieces close behind each other) is drawn at the
// frame, with the pieces that follow it. While a write is being processed, output is gathered
// and written once per frame in one piece. While output streams (the last write was large and
// has just been processed, or is still being processed), it is gathered into larger pieces:
// each write makes the screen be drawn again, and a drawing costs the same for a line as for
// a screenful. Each piece pushed settles when the terminal has processed the write that
// carried it, so whoever waits for it takes output only as fast as the terminal shows it.

/** Runs `run` once, at the next frame; answers a function that cancels it. */
export type FrameScheduler = (run: () => void) => () => void;

/** Writes bytes to the terminal and calls `done` once they have been processed; with `drawNow`
 *  the rows they change are drawn then, not at the next frame. */
export type TerminalWrite = (data: Uint8Array, done: () => void, drawNow: boolean) => void;

export interface FrameWriter {
  /** Writes bytes now when idle, else at the next frame; settles once the terminal has processed them. */
  push(data: Uint8Array): Promise<void>;
  /** Writes nothing more and settles everything still queued or being written. */
  dispose(): void;
}

/** The writer's sense of time: frames, the end of the current task and the clock. */
export interface WriterClock {
  frame: FrameScheduler;
  afterTask: FrameScheduler;
  now: () => number;
}

/** Output written while idle is drawn at once at most once in this many ms (about a frame);
 *  more of it in that time is drawn at the next frame, with the rest. */
export const DRAW_NOW_MS = 16;
/** Output written while idle is drawn at once when it has at most this many bytes: an echo or
 *  the redraw of a line. A screenful waits for the frame, by which the rest of it has come. */
export const DRAW_NOW_BYTES = 1024;
/** A frame stops coming while the window is hidden; output then goes out after this wait. */
export const HIDDEN_FRAME_MS = 100;
/** A write of at least this many bytes means output is streaming. */
export const STREAMING_BYTES = 64 << 10;
/** While output streams, a write waits for this many bytes (just under the 256 KiB a session
 *  keeps on its way to the page, more of which does not come before this is taken)… */
export const STREAM_PIECE_BYTES = 240 << 10;
/** …or, from its first byte, for this long, or until no more output has come for this many
 *  frames, whichever comes first. Output that follows a streaming write within the gathering
 *  time still counts as streaming. */
export const STREAM_GATHER_MS = 250;
export const QUIET_FRAMES = 2;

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

export const pageClock: WriterClock = {
  frame: nextFrame,
  afterTask,
  now: () => performance.now(),
};

export function createFrameWriter(write: TerminalWrite, clock: WriterClock = pageClock): FrameWriter {
  let pieces: Uint8Array[] = [];
  let size = 0;
  let waiting: (() => void)[] = [];
  const writing = new Set<() => void>();
  // Calls off the flush to come, while one is scheduled.
  let cancel: (() => void) | null = null;
  let disposed = false;
  let lastWriteBytes = 0;
  let lastProcessedAt = -Infinity;
  let lastDrawnNowAt = -Infinity;

  const streaming = () =>
    lastWriteBytes >= STREAMING_BYTES && (writing.size > 0 || clock.now() - lastProcessedAt < STREAM_GATHER_MS);

  const flush = (idle: boolean) => {
    cancel = null;
    const batch = joined(pieces, size);
    const drawNow = idle && batch.length <= DRAW_NOW_BYTES && clock.now() - lastDrawnNowAt >= DRAW_NOW_MS;
    if (drawNow) lastDrawnNowAt = clock.now();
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
    else write(batch, done, drawNow);
  };

  // Checks at each frame: a full piece, the gathering time up, or output that has stopped
  // coming for QUIET_FRAMES frames ends the gathering with a write.
  const gather = () => {
    const began = clock.now();
    let seen = size;
    let quiet = 0;
    const check = () => {
      quiet = size === seen ? quiet + 1 : 0;
      seen = size;
      if (size >= STREAM_PIECE_BYTES || quiet >= QUIET_FRAMES || clock.now() - began >= STREAM_GATHER_MS) flush(false);
      else cancel = clock.frame(check);
    };
    cancel = clock.frame(check);
  };

  return {
    push(data) {
      if (disposed) return Promise.resolve();
      pieces.push(data);
      size += data.length;
      if (!cancel) {
        if (streaming()) gather();
        else cancel = writing.size > 0 ? clock.frame(() => flush(false)) : clock.afterTask(() => flush(true));
      }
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
