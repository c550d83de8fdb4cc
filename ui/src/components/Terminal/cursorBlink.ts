// The cursor's blink, stepped by a timer. The terminal's own blink is an endless CSS
// animation, which keeps the engine's animation clock running at every frame while a
// terminal has the keyboard, and that work delays each echo; a timer costs a class change at
// each half of the blink only. As with the terminal's own blink, the cursor shows at once
// whenever the terminal draws, and blinks only while the terminal has the keyboard. Whether
// the cursor blinks at all, and in which shape, stays the terminal's to say (its cursor's
// classes, as its programs set them): the hidden half hides only a blinking cursor.

/** Half of a blink: the cursor is shown this long, then hidden this long. */
export const CURSOR_BLINK_HALF_MS = 500;
/** On the terminal's container during the hidden half (Terminal.css). */
export const CURSOR_HIDDEN_CLASS = "terminal-pane__screen--cursor-hidden";

export interface CursorBlink {
  /** Shows the cursor and begins a new blink, while blinking. */
  restart(): void;
  /** Blinks from now on (the terminal has the keyboard). */
  start(): void;
  /** Stops blinking with the cursor shown (the terminal has lost the keyboard). */
  stop(): void;
}

export function createCursorBlink(container: HTMLElement): CursorBlink {
  let timer: ReturnType<typeof setInterval> | undefined;
  const show = () => container.classList.remove(CURSOR_HIDDEN_CLASS);
  const stop = () => {
    clearInterval(timer);
    timer = undefined;
    show();
  };
  const start = () => {
    stop();
    timer = setInterval(() => container.classList.toggle(CURSOR_HIDDEN_CLASS), CURSOR_BLINK_HALF_MS);
  };
  return {
    restart: () => {
      if (timer !== undefined) start();
    },
    start,
    stop,
  };
}
