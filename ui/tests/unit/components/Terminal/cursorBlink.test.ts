import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStepClock } from "../../../../src/components/common/stepClock";
import {
  CURSOR_BLINK_HALF_MS,
  CURSOR_HIDDEN_CLASS,
  createCursorBlink,
  type CursorBlink,
} from "../../../../src/components/Terminal/cursorBlink";

const HALF = CURSOR_BLINK_HALF_MS;
type Step = keyof CursorBlink | number;

describe("cursor blink", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  // Each step is an action or a wait in ms; after each, whether the cursor is hidden. The
  // clock may already tick for others (`ticking`: the time since its last tick).
  it.each<[string, number | null, [Step, boolean][]]>([
    [
      "blinks in halves once started, shown for a whole half first",
      null,
      [
        ["start", false],
        [HALF, false],
        [HALF - 1, false],
        [1, true],
        [HALF, false],
        [HALF, true],
      ],
    ],
    [
      "started between two ticks of a running clock, it is shown until the second",
      HALF / 2,
      [
        ["start", false],
        [HALF / 2, false],
        [HALF - 1, false],
        [1, true],
        [HALF, false],
      ],
    ],
    [
      "a restart before the start changes nothing",
      null,
      [
        ["restart", false],
        [3 * HALF, false],
      ],
    ],
    [
      "a restart shows the cursor at once and for at least a whole half",
      null,
      [
        ["start", false],
        [2 * HALF, true],
        ["restart", false],
        [HALF, false],
        [HALF - 1, false],
        [1, true],
      ],
    ],
    [
      "a stop shows the cursor and ends the blink",
      null,
      [
        ["start", false],
        [2 * HALF, true],
        ["stop", false],
        [3 * HALF, false],
        ["restart", false],
        [3 * HALF, false],
      ],
    ],
  ])("%s", (_name, ticking, steps) => {
    const clock = createStepClock(HALF);
    const other = ticking === null ? undefined : clock.subscribe(() => undefined);
    if (ticking !== null) vi.advanceTimersByTime(HALF + ticking);
    const container = document.createElement("div");
    const blink = createCursorBlink(container, clock);
    steps.forEach(([step, hidden], i) => {
      if (typeof step === "number") vi.advanceTimersByTime(step);
      else blink[step]();
      expect(container.classList.contains(CURSOR_HIDDEN_CLASS), `after step ${i} (${step})`).toBe(hidden);
    });
    blink.stop();
    other?.();
    expect(vi.getTimerCount()).toBe(0);
  });
});
