// An endless pulse stepped by a timer. An endless CSS animation keeps the engine's animation
// clock running at every frame for as long as it lasts, and that work delays what else the
// page draws, a terminal's echo among it; a timer costs a style change at each step only.
// Every pulsing element steps together on the page's step clock, so however many pulse,
// each step is one frame drawn, shared with the cursor's blink. A step sets the element's
// --pulse, which its own style turns into the alpha of its fill: changing an element's
// opacity makes the engine paint it in a layer of its own, several times dearer a frame.
import { useEffect, useRef, type RefObject } from "react";
import { STEP_MS, stepClock, type StepClock } from "./stepClock";

/** One pulse: full opacity, down to the lowest and back, a step at each tick of the clock. */
export const PULSE_PERIOD_MS = 2000;
export const PULSE_STEPS = PULSE_PERIOD_MS / STEP_MS;
export const PULSE_LOWEST = 0.45;

/** The opacity at `step` of a pulse: full at 0, the lowest halfway, rising again after it. */
export function pulseOpacity(step: number): number {
  const at = ((step % PULSE_STEPS) + PULSE_STEPS) % PULSE_STEPS;
  const half = PULSE_STEPS / 2;
  const depth = at <= half ? at / half : (PULSE_STEPS - at) / half;
  return Math.round((1 - (1 - PULSE_LOWEST) * depth) * 1000) / 1000;
}

type Pulsing = HTMLElement | SVGElement;

export const PULSE_PROPERTY = "--pulse";

/** The pulsing elements, all at one step; stepping while at least one pulses. */
function createPulses(clock: StepClock) {
  const elements = new Set<Pulsing>();
  let step = 0;
  let stop: (() => void) | undefined;
  const onStep = () => {
    step = (step + 1) % PULSE_STEPS;
    const opacity = String(pulseOpacity(step));
    for (const element of elements) element.style.setProperty(PULSE_PROPERTY, opacity);
  };
  return {
    join(element: Pulsing) {
      elements.add(element);
      if (!stop) {
        step = 0;
        stop = clock.subscribe(onStep);
      }
    },
    leave(element: Pulsing) {
      elements.delete(element);
      element.style.removeProperty(PULSE_PROPERTY);
      if (elements.size === 0 && stop) {
        stop();
        stop = undefined;
      }
    },
  };
}

const pulses = createPulses(stepClock);

/** Steps the --pulse of the element it is given as ref through endless pulses while `on`. */
export function useSteppedPulse<T extends Pulsing>(on = true): RefObject<T> {
  const ref = useRef<T>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element || !on) return;
    pulses.join(element);
    return () => pulses.leave(element);
  }, [on]);
  return ref;
}
