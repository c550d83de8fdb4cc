// The servers' character widths: Unicode 11, as the terminal library's add-on gives them (a
// wide emoji takes two columns, as every server's wcwidth counts it). The add-on's provider
// serves the terminal and the output clamp, so both read each character's width alike.
import { Unicode11Addon } from "@xterm/addon-unicode11";
import type { IUnicodeVersionProvider, Terminal } from "@xterm/xterm";

/** The columns a character takes: 0 for a combining mark, 2 for a wide one. */
export type CharWidth = (codepoint: number) => 0 | 1 | 2;

/** The add-on's provider: the add-on registers it on the terminal it is given. */
function unicode11(): IUnicodeVersionProvider {
  let provider: IUnicodeVersionProvider | undefined;
  const receiver = { unicode: { register: (p: IUnicodeVersionProvider) => void (provider = p) } };
  new Unicode11Addon().activate(receiver as unknown as Terminal);
  if (!provider) throw new Error("the Unicode 11 add-on gave no widths");
  return provider;
}

/** The servers' widths, as a function. */
export function serverWidths(): CharWidth {
  const provider = unicode11();
  return (codepoint) => provider.wcwidth(codepoint);
}

/** Gives the terminal the servers' widths; the same widths as a function. */
export function loadServerWidths(terminal: Terminal): CharWidth {
  const provider = unicode11();
  terminal.unicode.register(provider);
  terminal.unicode.activeVersion = provider.version;
  return (codepoint) => provider.wcwidth(codepoint);
}
