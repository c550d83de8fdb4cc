import { describe, expect, it } from "vitest";
import {
  createFrameWriter,
  DRAW_NOW_BYTES,
  DRAW_NOW_MS,
  QUIET_FRAMES,
  STREAM_GATHER_MS,
  STREAM_PIECE_BYTES,
  STREAMING_BYTES,
  type WriterClock,
} from "../../../../src/components/Terminal/frameWriter";

// A clock the test moves by hand, and a terminal that processes writes when the test says so.
function fixture() {
  let time = 0;
  let frames: (() => void)[] = [];
  let tasks: (() => void)[] = [];
  const cancellable = <T>(list: () => T[], set: (l: T[]) => void, item: T) => {
    list().push(item);
    return () => set(list().filter((i) => i !== item));
  };
  const clock: WriterClock = {
    frame: (run) =>
      cancellable(
        () => frames,
        (l) => (frames = l),
        run,
      ),
    afterTask: (run) =>
      cancellable(
        () => tasks,
        (l) => (tasks = l),
        run,
      ),
    now: () => time,
  };
  const written: number[] = [];
  const drawnNow: boolean[] = [];
  let unprocessed: (() => void)[] = [];
  const writer = createFrameWriter((data, done, drawNow) => {
    written.push(data.length);
    drawnNow.push(drawNow);
    unprocessed.push(done);
  }, clock);
  const settled: string[] = [];
  return {
    written,
    drawnNow,
    settled,
    push(name: string, bytes: number) {
      void writer.push(new Uint8Array(bytes)).then(() => settled.push(name));
    },
    endTask() {
      const run = tasks;
      tasks = [];
      for (const r of run) r();
    },
    frame() {
      const run = frames;
      frames = [];
      for (const r of run) r();
    },
    advance(ms: number) {
      time += ms;
    },
    process() {
      const run = unprocessed;
      unprocessed = [];
      for (const r of run) r();
    },
    dispose: () => writer.dispose(),
    settle: () => new Promise((r) => setTimeout(r, 0)),
  };
}

describe("terminal output writer", () => {
  it("writes at once while idle, once per frame while a write is processed, and settles once processed", async () => {
    const t = fixture();
    t.push("a", 2);
    t.push("b", 1);
    t.endTask();
    expect(t.written).toEqual([3]);
    t.push("c", 1);
    t.push("d", 1);
    t.endTask();
    expect(t.written).toEqual([3]);
    t.frame();
    expect(t.written).toEqual([3, 2]);
    await t.settle();
    expect(t.settled).toEqual([]);
    t.process();
    await t.settle();
    expect(t.settled).toEqual(["a", "b", "c", "d"]);
  });

  it("while output streams, gathers what keeps coming across frames into one write until the gathering time is up", async () => {
    const t = fixture();
    t.push("large", STREAMING_BYTES);
    t.endTask();
    t.process();
    t.advance(1);
    // Just processed a large write: what follows is gathered, even though the terminal is idle.
    const frameMs = STREAM_GATHER_MS / 5;
    for (let n = 1; n <= 5; n++) {
      t.push(`next ${n}`, 1000);
      t.endTask();
      t.advance(frameMs);
      t.frame();
    }
    expect(t.written).toEqual([STREAMING_BYTES, 5000]);
    t.process();
    await t.settle();
    expect(t.settled).toEqual(["large", "next 1", "next 2", "next 3", "next 4", "next 5"]);
  });

  it("while output streams, writes at the next frame once a full piece is gathered", () => {
    const t = fixture();
    t.push("large", STREAMING_BYTES);
    t.endTask();
    // Still being processed: streaming.
    t.push("half", STREAM_PIECE_BYTES / 2);
    t.frame();
    t.push("rest", STREAM_PIECE_BYTES / 2);
    expect(t.written).toEqual([STREAMING_BYTES]);
    t.frame();
    expect(t.written).toEqual([STREAMING_BYTES, STREAM_PIECE_BYTES]);
  });

  it("output that stops coming while it streams (a prompt after Ctrl+C) is written once frames pass without more", () => {
    const t = fixture();
    t.push("large", STREAMING_BYTES);
    t.endTask();
    t.process();
    t.push("prompt", 20);
    t.endTask();
    for (let n = 1; n < QUIET_FRAMES; n++) t.frame();
    expect(t.written).toEqual([STREAMING_BYTES]);
    t.frame();
    expect(t.written).toEqual([STREAMING_BYTES, 20]);
  });

  it("an echo after streaming output has stopped, or after small output, is written at once", () => {
    for (const [before, quietMs] of [
      [STREAMING_BYTES, STREAM_GATHER_MS],
      [STREAMING_BYTES - 1, 1],
    ]) {
      const t = fixture();
      t.push("before", before);
      t.endTask();
      t.process();
      t.advance(quietMs);
      t.push("echo", 1);
      t.endTask();
      expect(t.written).toEqual([before, 1]);
    }
  });

  it("output written while idle is drawn at once, at most once per frame; output written at a frame is drawn with it", () => {
    const t = fixture();
    t.push("echo", 1);
    t.endTask();
    t.process();
    // The next echo within the same frame's time waits for the frame.
    t.advance(DRAW_NOW_MS - 1);
    t.push("fast echo", 1);
    t.endTask();
    // Output that comes while a write is processed goes out at the frame.
    t.push("more", 1);
    t.frame();
    t.process();
    t.advance(1);
    t.push("later echo", 1);
    t.endTask();
    t.process();
    // A streaming write and what is gathered after it are drawn at frames.
    t.advance(DRAW_NOW_MS);
    t.push("large", STREAMING_BYTES);
    t.endTask();
    t.process();
    t.push("gathered", 10);
    t.endTask();
    for (let n = 0; n < QUIET_FRAMES; n++) t.frame();
    expect(t.written).toEqual([1, 1, 1, 1, STREAMING_BYTES, 10]);
    expect(t.drawnNow).toEqual([true, false, false, true, false, false]);
  });

  it("a screen's redraw written while idle is drawn at the frame, with the piece behind it; an echo then at once", () => {
    const t = fixture();
    t.push("line", DRAW_NOW_BYTES);
    t.endTask();
    t.process();
    t.advance(DRAW_NOW_MS);
    t.push("screen", DRAW_NOW_BYTES + 1);
    t.endTask();
    t.process();
    t.push("rest of the screen", 4000);
    t.endTask();
    t.process();
    t.advance(DRAW_NOW_MS);
    t.push("echo", 1);
    t.endTask();
    expect(t.written).toEqual([DRAW_NOW_BYTES, DRAW_NOW_BYTES + 1, 4000, 1]);
    expect(t.drawnNow).toEqual([true, false, false, true]);
  });

  it("dispose settles what is gathered or being written and writes nothing more", async () => {
    const t = fixture();
    t.push("large", STREAMING_BYTES);
    t.endTask();
    t.push("gathered", 10);
    t.dispose();
    t.advance(STREAM_GATHER_MS);
    t.frame();
    t.push("after", 1);
    t.endTask();
    await t.settle();
    expect(t.written).toEqual([STREAMING_BYTES]);
    expect(t.settled).toEqual(["large", "gathered", "after"]);
  });
});
