// A file's own indentation, so that Tab in the editor indents as the file already does.

/** Indentation when the text shows none: the editor component's own default. */
export const DEFAULT_INDENT = "  ";

/**
 * The text's indentation unit: a tab when more lines begin with a tab than with spaces; else
 * the step in spaces found most often between the indents of neighbouring lines (2 to 8).
 */
export function indentationOf(text: string): string {
  let tabbed = 0;
  let spaced = 0;
  let previous = 0;
  const steps = new Map<number, number>();
  for (const line of text.split(/\r\n|\r|\n/)) {
    if (line.trim() === "") continue;
    if (line[0] === "\t") tabbed++;
    const width = line.length - line.trimStart().length;
    if (line[0] === " ") {
      spaced++;
      const step = Math.abs(width - previous);
      if (step >= 2 && step <= 8) steps.set(step, (steps.get(step) ?? 0) + 1);
    }
    previous = line[0] === "\t" ? 0 : width;
  }
  if (tabbed > spaced) return "\t";
  let best = 0;
  let seen = 0;
  for (const [step, times] of [...steps].sort((a, b) => a[0] - b[0]))
    if (times > seen) {
      best = step;
      seen = times;
    }
  return best ? " ".repeat(best) : DEFAULT_INDENT;
}
