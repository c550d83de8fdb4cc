// The cursor's blink, stepped by the page's step clock. The terminal's own blink is an
// endless CSS animation, which keeps the engine's animation clock running at every frame
// while a terminal has the keyboard, and that work delays each echo; a tick costs a class
// change only, in the frame the pulsing dots step in too. As with the terminal's own blink,
// the cursor shows at once whenever the terminal draws, and blinks only while the terminal
// has the keyboard. Whether the cursor blinks at all, and in which shape, stays the
// terminal's to say (its cursor's classes, as its programs set them): the hidden half hides
// only a blinking cursor.
import { STEP_MS, stepClock, type StepClock } from "../common/stepClock";

/** Half of a blink: the cursor is shown this long, then hidden this long. */
export const CURSOR_BLINK_HALF_MS = STEP_MS;
/** On the terminal's container during the hidden half (Terminal.css). */
export const CURSOR_HIDDEN_CLASS = "terminal-pane__screen--cursor-hidden";

export interface CursorBlink {
  /** Shows the cursor for at least a whole half before it blinks on, while blinking. */
  restart(): void;
  /** Blinks from now on (the terminal has the keyboard), shown for at least a whole half first. */
  start(): void;
  /** Stops blinking with the cursor shown (the terminal has lost the keyboard). */
  stop(): void;
}

export function createCursorBlink(container: HTMLElement, clock: StepClock = stepClock): CursorBlink {
  let unsubscribe: (() => void) | undefined;
  // A start or restart between two ticks lets the next one pass, so the cursor stays a whole half.
  let holdNextTick = false;
  const show = () => container.classList.remove(CURSOR_HIDDEN_CLASS);
  const onStep = () => {
    if (holdNextTick) holdNextTick = false;
    else container.classList.toggle(CURSOR_HIDDEN_CLASS);
  };
  const stop = () => {
    unsubscribe?.();
    unsubscribe = undefined;
    holdNextTick = false;
    show();
  };
  const start = () => {
    stop();
    unsubscribe = clock.subscribe(onStep);
    holdNextTick = true;
  };
  return {
    restart: () => {
      if (unsubscribe === undefined) return;
      show();
      holdNextTick = true;
    },
    start,
    stop,
  };
}
