// One timer for the page's stepped looks: the pulsing dots and the cursor's blink. Whatever
// steps at a tick changes in the same task, so all of it is drawn in one frame, and the
// timer runs only while something steps. Each drawn frame costs the same however little it
// changes, so the number of frames these looks draw is what they cost: while the page draws
// frames of its own (a terminal showing a program's output), a tick waits a little for the
// next of them and steps in it, instead of drawing a frame of its own.

/** The time between two ticks: half a blink, a quarter of a pulse. */
export const STEP_MS = 500;
/** How long a tick waits for a frame the page draws anyway, while it draws some. */
export const STEP_WAIT_MS = 200;

export interface StepClock {
  /** Calls `onStep` at every tick from now on; answers the function that stops it. */
  subscribe(onStep: () => void): () => void;
  /** The page is drawing a frame now: a tick waiting for one steps in it. */
  frameDrawn(): void;
}

export function createStepClock(stepMs = STEP_MS, waitMs = STEP_WAIT_MS, now = () => Date.now()): StepClock {
  const subscribers = new Set<() => void>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let waiting = false;
  let lastFrameAt = -Infinity;
  const tick = () => {
    clearTimeout(timer);
    waiting = false;
    timer = setTimeout(due, stepMs);
    for (const onStep of [...subscribers]) onStep();
  };
  // A page that drew a frame within about the last step is likely to draw another soon.
  const due = () => {
    if (now() - lastFrameAt > stepMs + waitMs) return tick();
    waiting = true;
    timer = setTimeout(tick, waitMs);
  };
  return {
    subscribe(onStep) {
      const entry = () => onStep();
      subscribers.add(entry);
      timer ??= setTimeout(due, stepMs);
      return () => {
        subscribers.delete(entry);
        if (subscribers.size === 0 && timer !== undefined) {
          clearTimeout(timer);
          timer = undefined;
          waiting = false;
        }
      };
    },
    frameDrawn() {
      lastFrameAt = now();
      if (waiting) tick();
    },
  };
}

/** The page's one clock for stepped looks. */
export const stepClock = createStepClock();
