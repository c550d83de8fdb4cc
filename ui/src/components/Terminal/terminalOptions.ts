// The terminal emulator's settings and the two palettes.
import type { ITerminalOptions, ITheme } from "@xterm/xterm";

export const DARK_PALETTE: ITheme = {
  background: "#0c0c14",
  foreground: "#d0d0e0",
  cursor: "#c9a34b",
  cursorAccent: "#0c0c14",
  selectionBackground: "rgba(201,163,75,0.25)",
  black: "#20202c",
  red: "#f87171",
  green: "#4ade80",
  yellow: "#facc15",
  blue: "#60a5fa",
  magenta: "#c084fc",
  cyan: "#22d3ee",
  white: "#d0d0e0",
  brightBlack: "#44445a",
  brightRed: "#fca5a5",
  brightGreen: "#86efac",
  brightYellow: "#fde047",
  brightBlue: "#93c5fd",
  brightMagenta: "#d8b4fe",
  brightCyan: "#67e8f9",
  brightWhite: "#eeeef8",
};

export const LIGHT_PALETTE: ITheme = {
  background: "#fafafc",
  foreground: "#0d0d18",
  cursor: "#a88330",
  cursorAccent: "#fafafc",
  selectionBackground: "rgba(168,131,48,0.25)",
  black: "#0d0d18",
  red: "#dc2626",
  green: "#16a34a",
  yellow: "#d97706",
  blue: "#2563eb",
  magenta: "#9333ea",
  cyan: "#0891b2",
  white: "#f1f5f9",
  brightBlack: "#64748b",
  brightRed: "#ef4444",
  brightGreen: "#22c55e",
  brightYellow: "#f59e0b",
  brightBlue: "#3b82f6",
  brightMagenta: "#a855f7",
  brightCyan: "#06b6d4",
  brightWhite: "#0d0d18",
};

export type PaneKind = "ssh" | "guest";

/** The palette chosen by the document root's class at this moment. */
export function currentPalette(): ITheme {
  return document.documentElement.classList.contains("light") ? LIGHT_PALETTE : DARK_PALETTE;
}

/** The settings of a new terminal of the given kind of pane. */
export function terminalOptions(kind: PaneKind): ITerminalOptions {
  return {
    // It blinks unless a program asks otherwise (mode 12, DECSCUSR); the pane's timer
    // (cursorBlink.ts) does the blinking in place of the terminal's own animation.
    cursorBlink: true,
    fontSize: 13,
    fontFamily: '"JetBrains Mono", "Menlo", "Monaco", "Courier New", monospace',
    fontWeight: "400",
    theme: currentPalette(),
    allowTransparency: true,
    allowProposedApi: true,
    scrollback: 5000,
    ...(kind === "ssh" ? { drawBoldTextInBrightColors: true } : {}),
  };
}
