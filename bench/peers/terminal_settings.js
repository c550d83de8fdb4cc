// The program's terminal settings, for the benchmarks' terminal peers. The cursor does not
// blink: a probe needs a screen that stays still between keys.
// eslint-disable-next-line no-unused-vars
const TERMINAL_SETTINGS = {
  cursorBlink: false,
  fontSize: 13,
  fontFamily: "monospace",
  theme: { background: "#0c0c14", foreground: "#d0d0e0", cursor: "#c9a34b" },
  allowTransparency: true,
  scrollback: 5000,
};
