import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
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

  // Each step is an action or a wait in ms; after each, whether the cursor is hidden.
  it.each<[string, [Step, boolean][]]>([
    [
      "blinks in halves once started",
      [
        ["start", false],
        [HALF - 1, false],
        [1, true],
        [HALF, false],
        [HALF, true],
      ],
    ],
    [
      "a restart before the start changes nothing",
      [
        ["restart", false],
        [3 * HALF, false],
      ],
    ],
    [
      "a restart shows the cursor at once and for a whole half",
      [
        ["start", false],
        [HALF, true],
        ["restart", false],
        [HALF - 1, false],
        [1, true],
      ],
    ],
    [
      "a stop shows the cursor and ends the blink",
      [
        ["start", false],
        [HALF, true],
        ["stop", false],
        [3 * HALF, false],
        ["restart", false],
        [3 * HALF, false],
      ],
    ],
  ])("%s", (_name, steps) => {
    const container = document.createElement("div");
    const blink = createCursorBlink(container);
    steps.forEach(([step, hidden], i) => {
      if (typeof step === "number") vi.advanceTimersByTime(step);
      else blink[step]();
      expect(container.classList.contains(CURSOR_HIDDEN_CLASS), `after step ${i} (${step})`).toBe(hidden);
    });
    blink.stop();
  });
});
