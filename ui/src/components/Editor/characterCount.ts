// The editor's counts of characters as a person counts them, so that an emoji outside the
// Basic Multilingual Plane (two UTF-16 units) counts once, in the length and in the column.

/** The number of code points in the text. */
export function characterCount(text: string): number {
  let pairs = 0;
  for (let i = 0; i < text.length - 1; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        pairs++;
        i++;
      }
    }
  }
  return text.length - pairs;
}

/** The column, from 1, of the position `offset` UTF-16 units into the line, in code points. */
export function columnAt(lineText: string, offset: number): number {
  return characterCount(lineText.slice(0, offset)) + 1;
}
