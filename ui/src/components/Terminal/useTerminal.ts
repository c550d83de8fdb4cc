// A terminal attached to a container: made with the pane's settings, fitted to the container
// on every size change (once per frame), given the keyboard when its pane is active (from
// the start, and again once its session has connected) and refitted then, recoloured
// when the theme changes, with the servers' character widths, its cursor blinking by a timer
// while it has the keyboard (as its programs ask), fed output at once (and drawn at once) when
// idle and once per frame while busy, what any of it may cost clamped to the screen, and
// disposed of when the pane goes.
import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useCallback, useEffect, useRef, type RefObject } from "react";
import { useSessionStore } from "../../stores/sessionStore";
import { useUIStore } from "../../stores/uiStore";
import { clampedOutput } from "./clampedOutput";
import { stepClock } from "../common/stepClock";
import { createCursorBlink } from "./cursorBlink";
import { drawPendingRows } from "./drawPendingRows";
import { onTerminalText } from "./personInput";
import { loadServerWidths } from "./serverWidths";
import { createFrameWriter, type FrameWriter } from "./frameWriter";
import { registerTerminalFocus } from "./terminalFocus";
import { currentPalette, terminalOptions, type PaneKind } from "./terminalOptions";

export const FIRST_FIT_DELAY_MS = 100;
export const ACTIVE_FIT_DELAY_MS = 50;

/** An open dialog or drawer that has the keyboard keeps it when a pane becomes active. */
const KEYBOARD_HOLDERS = '[role="dialog"], [role="alertdialog"], [aria-modal="true"], .drawer-panel';

function keyboardHeldElsewhere(): boolean {
  const focused = document.activeElement;
  return focused instanceof Element && focused.closest(KEYBOARD_HOLDERS) !== null;
}

export interface TerminalHandlers {
  /** Every text the terminal produces: keystrokes, pastes, answers to queries; `byPerson`
   *  is false for the terminal's own answers and reports. */
  onData: (text: string, byPerson: boolean) => void;
  /** The grid's size after a fit that followed a size change, when it is not empty. */
  onResize?: (cols: number, rows: number) => void;
  /** The terminal's input element gained the focus. */
  onFocus?: () => void;
}

export interface PaneTerminal {
  containerRef: RefObject<HTMLDivElement>;
  /** Writes output at once when the terminal is idle, else with the rest of the next frame's; settles once it is processed. */
  writeOutput: (data: Uint8Array) => Promise<void>;
}

/** The most rows an echo of typed keys redraws (a line, and the next when it wraps). */
const ECHO_ROWS = 2;

/** The pane's terminal, alive while the pane shows `sessionId`. */
export function useTerminal(
  sessionId: string,
  kind: PaneKind,
  isActive: boolean,
  handlers: TerminalHandlers,
): PaneTerminal {
  const containerRef = useRef<HTMLDivElement>(null);
  const terminalRef = useRef<Terminal | null>(null);
  const fitRef = useRef<(() => void) | null>(null);
  const writerRef = useRef<FrameWriter | null>(null);
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;
  const theme = useUIStore((s) => s.theme);
  // A host-key question may have had the keyboard while the session was connecting.
  const connected = useSessionStore((s) => s.sessions[sessionId]?.status === "connected");

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const terminal = new Terminal(terminalOptions(kind));
    const fitAddon = new FitAddon();
    terminal.loadAddon(fitAddon);
    const widthOf = loadServerWidths(terminal);
    terminal.open(container);
    terminalRef.current = terminal;
    const output = clampedOutput(terminal, widthOf);
    const writer = createFrameWriter((data, done, drawNow) =>
      output.write(data, () => {
        if (drawNow) drawPendingRows(terminal);
        done();
      }),
    );
    writerRef.current = writer;
    let gone = false;
    const fit = () => {
      if (gone) return;
      try {
        fitAddon.fit();
      } catch {
        // A container without layout yet has nothing to fit to.
      }
    };
    fitRef.current = fit;
    const firstFit = setTimeout(fit, FIRST_FIT_DELAY_MS);
    let frame = 0;
    const watch = new ResizeObserver(() => {
      if (frame !== 0) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        fit();
        if (!gone && terminal.cols > 0 && terminal.rows > 0) {
          handlersRef.current.onResize?.(terminal.cols, terminal.rows);
        }
      });
    });
    watch.observe(container);
    const input = onTerminalText(terminal, (text, byPerson) => handlersRef.current.onData(text, byPerson));
    const blink = createCursorBlink(container);
    // The stepped looks step in the frames that redraw the terminal's screen, while it draws
    // some; never in an echo's frame (a row or two), which they would make later.
    const rendered = terminal.onRender(({ start, end }) => {
      blink.restart();
      if (end - start + 1 > ECHO_ROWS) stepClock.frameDrawn();
    });
    const focused = () => {
      blink.start();
      handlersRef.current.onFocus?.();
    };
    const textarea = terminal.textarea;
    textarea?.addEventListener("focus", focused);
    textarea?.addEventListener("blur", blink.stop);
    const unregister = registerTerminalFocus(sessionId, () => terminal.focus());
    return () => {
      unregister();
      gone = true;
      clearTimeout(firstFit);
      if (frame !== 0) cancelAnimationFrame(frame);
      watch.disconnect();
      input.dispose();
      rendered.dispose();
      blink.stop();
      textarea?.removeEventListener("focus", focused);
      textarea?.removeEventListener("blur", blink.stop);
      fitRef.current = null;
      writerRef.current = null;
      writer.dispose();
      output.dispose();
      terminalRef.current = null;
      terminal.dispose();
    };
  }, [sessionId, kind]);

  useEffect(() => {
    if (!isActive) return;
    if (!keyboardHeldElsewhere()) terminalRef.current?.focus();
    const timer = setTimeout(() => fitRef.current?.(), ACTIVE_FIT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isActive, connected, sessionId]);

  const firstTheme = useRef(true);
  useEffect(() => {
    if (firstTheme.current) {
      firstTheme.current = false;
      return;
    }
    if (terminalRef.current) terminalRef.current.options.theme = currentPalette();
  }, [theme]);

  const writeOutput = useCallback((data: Uint8Array) => writerRef.current?.push(data) ?? Promise.resolve(), []);

  return { containerRef, writeOutput };
}
