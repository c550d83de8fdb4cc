import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  PULSE_PERIOD_MS,
  PULSE_PROPERTY,
  PULSE_STEPS,
  useSteppedPulse,
} from "../../../../src/components/common/useSteppedPulse";
import { mount, type Mounted } from "../../support/renderComponent";

function Dot({ on }: { on: boolean }) {
  return createElement("span", { ref: useSteppedPulse<HTMLSpanElement>(on) });
}

function Dots({ first, second }: { first: boolean; second: boolean }) {
  return createElement("div", null, createElement(Dot, { on: first }), createElement(Dot, { on: second }));
}

describe("useSteppedPulse", () => {
  let shown: Mounted;
  const dot = () => shown.container.querySelector("span")!;
  const opacityAfterStep = () => {
    act(() => vi.advanceTimersByTime(PULSE_PERIOD_MS / PULSE_STEPS));
    return dot().style.getPropertyValue(PULSE_PROPERTY);
  };

  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("dims the element to its lowest halfway through each pulse and brings it back, pulse after pulse", async () => {
    shown = await mount(Dot, { on: true });
    expect(dot().style.getPropertyValue(PULSE_PROPERTY)).toBe("");
    const seen = Array.from({ length: 2 * PULSE_STEPS }, () => Number(opacityAfterStep()));
    const onePulse = [0.725, 0.45, 0.725, 1];
    expect(seen).toEqual([...onePulse, ...onePulse]);
    shown.unmount();
  });

  it("pulses only while on, and leaves no timer and the element as it was when off or gone", async () => {
    shown = await mount(Dot, { on: false });
    expect([opacityAfterStep(), vi.getTimerCount()]).toEqual(["", 0]);
    await shown.rerender(Dot, { on: true });
    expect(opacityAfterStep()).toBe("0.725");
    await shown.rerender(Dot, { on: false });
    expect([dot().style.getPropertyValue(PULSE_PROPERTY), vi.getTimerCount()]).toEqual(["", 0]);
    await shown.rerender(Dot, { on: true });
    opacityAfterStep();
    const element = dot();
    shown.unmount();
    expect([element.style.getPropertyValue(PULSE_PROPERTY), vi.getTimerCount()]).toEqual(["", 0]);
  });

  it("steps every pulsing element on one timer, so they change together; the last one gone stops it", async () => {
    shown = await mount(Dots, { first: true, second: false });
    const [a, b] = [...shown.container.querySelectorAll("span")];
    opacityAfterStep();
    await shown.rerender(Dots, { first: true, second: true });
    act(() => vi.advanceTimersByTime(PULSE_PERIOD_MS / PULSE_STEPS));
    expect([
      a.style.getPropertyValue(PULSE_PROPERTY),
      b.style.getPropertyValue(PULSE_PROPERTY),
      vi.getTimerCount(),
    ]).toEqual(["0.45", "0.45", 1]);
    await shown.rerender(Dots, { first: false, second: true });
    act(() => vi.advanceTimersByTime(PULSE_PERIOD_MS / PULSE_STEPS));
    expect([
      a.style.getPropertyValue(PULSE_PROPERTY),
      b.style.getPropertyValue(PULSE_PROPERTY),
      vi.getTimerCount(),
    ]).toEqual(["", "0.725", 1]);
    await shown.rerender(Dots, { first: false, second: false });
    expect([b.style.getPropertyValue(PULSE_PROPERTY), vi.getTimerCount()]).toEqual(["", 0]);
    shown.unmount();
  });
});
