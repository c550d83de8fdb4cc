// A file's own line break, so that saving an edited file keeps the bytes it did not change.

/** The text's first line break ("\r\n", "\n" or a lone "\r"); "\n" when it has none. */
export function lineBreakOf(text: string): string {
  const at = text.search(/[\r\n]/);
  if (at < 0 || text[at] === "\n") return "\n";
  return text[at + 1] === "\n" ? "\r\n" : "\r";
}

/** The parts of the text between its line breaks; an empty text has one. */
export function lineCount(text: string, lineBreak: string): number {
  return text.split(lineBreak).length;
}
