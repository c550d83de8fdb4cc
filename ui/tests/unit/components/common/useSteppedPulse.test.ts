import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PULSE_PERIOD_MS, PULSE_STEPS, useSteppedPulse } from "../../../../src/components/common/useSteppedPulse";
import { mount, type Mounted } from "../../support/renderComponent";

function Dot() {
  return createElement("span", { ref: useSteppedPulse<HTMLSpanElement>() });
}

describe("useSteppedPulse", () => {
  let shown: Mounted;
  const dot = () => shown.container.querySelector("span")!;
  const opacityAfterStep = () => {
    act(() => vi.advanceTimersByTime(PULSE_PERIOD_MS / PULSE_STEPS));
    return Number(dot().style.opacity);
  };

  beforeEach(async () => {
    vi.useFakeTimers();
    shown = await mount(Dot, {});
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("dims the element to its lowest halfway through each pulse and brings it back, pulse after pulse", () => {
    expect(dot().style.opacity).toBe("");
    const seen = Array.from({ length: 2 * PULSE_STEPS }, opacityAfterStep);
    const onePulse = [0.89, 0.78, 0.67, 0.56, 0.45, 0.56, 0.67, 0.78, 0.89, 1];
    expect(seen).toEqual([...onePulse, ...onePulse]);
  });

  it("stops its timer and leaves the element as it was once unmounted", () => {
    opacityAfterStep();
    const element = dot();
    shown.unmount();
    expect(vi.getTimerCount()).toBe(0);
    expect(element.style.opacity).toBe("");
  });
});
