// The terminal draws the rows that output changed at the next animation frame, which this
// engine runs on a fixed 60 Hz beat, so an echo would wait up to a frame (8 ms on average)
// before it is drawn. This draws them at once and calls off that frame.
import type { Terminal } from "@xterm/xterm";

// The part of the terminal's renderer reached here. A terminal without it (another version)
// keeps drawing at the frame.
interface RowDebouncer {
  _animationFrame?: number;
  _innerRefresh?: () => void;
}
interface TerminalInternals {
  _core?: { _renderService?: { _renderDebouncer?: RowDebouncer } };
}

/** Draws the rows the terminal has waiting for the next frame now; nothing when none wait. */
export function drawPendingRows(terminal: Terminal): void {
  const debouncer = (terminal as unknown as TerminalInternals)._core?._renderService?._renderDebouncer;
  if (debouncer?._animationFrame === undefined || typeof debouncer._innerRefresh !== "function") return;
  cancelAnimationFrame(debouncer._animationFrame);
  debouncer._innerRefresh();
}
