import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStepClock } from "../../../../src/components/common/stepClock";

const STEP = 500;
const WAIT = 200;

describe("step clock", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  // Each action is a wait in ms or a frame the page draws ("frame"); `ticks` are the times
  // (ms from the start) at which the subscriber stepped.
  it.each<[string, (number | "frame")[], number[]]>([
    ["without frames of the page's own it ticks every step", [4 * STEP], [500, 1000, 1500, 2000]],
    [
      "while the page draws frames, a tick due waits for the next one and steps in it",
      [100, "frame", 420, "frame", 510, "frame", 510, "frame"],
      [520, 1030, 1540],
    ],
    [
      "a tick waits for a frame no longer than its wait, and stops waiting once frames stop",
      [100, "frame", 900, 800],
      [500 + WAIT, 1200, 1700],
    ],
  ])("%s", (_name, actions, ticks) => {
    const start = Date.now();
    const clock = createStepClock(STEP, WAIT, () => Date.now() - start);
    const seen: number[] = [];
    const stop = clock.subscribe(() => seen.push(Date.now() - start));
    for (const action of actions) {
      if (action === "frame") clock.frameDrawn();
      else vi.advanceTimersByTime(action);
    }
    expect(seen).toEqual(ticks);
    stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a frame drawn while nothing steps starts no timer", () => {
    const clock = createStepClock(STEP, WAIT);
    clock.frameDrawn();
    expect(vi.getTimerCount()).toBe(0);
  });
});
