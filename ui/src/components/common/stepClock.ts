// One timer for the page's stepped looks: the pulsing dots and the cursor's blink. Whatever
// steps at a tick changes in the same task, so all of it is drawn in one frame, and the
// timer runs only while something steps. Each drawn frame costs the same however little it
// changes, so the number of ticks is what these looks cost.

/** The time between two ticks: half a blink, a quarter of a pulse. */
export const STEP_MS = 500;

export interface StepClock {
  /** Calls `onStep` at every tick from now on; answers the function that stops it. */
  subscribe(onStep: () => void): () => void;
}

export function createStepClock(stepMs = STEP_MS): StepClock {
  const subscribers = new Set<() => void>();
  let timer: ReturnType<typeof setInterval> | undefined;
  const tick = () => {
    for (const onStep of [...subscribers]) onStep();
  };
  return {
    subscribe(onStep) {
      const entry = () => onStep();
      subscribers.add(entry);
      timer ??= setInterval(tick, stepMs);
      return () => {
        subscribers.delete(entry);
        if (subscribers.size === 0 && timer !== undefined) {
          clearInterval(timer);
          timer = undefined;
        }
      };
    },
  };
}

/** The page's one clock for stepped looks. */
export const stepClock = createStepClock();
