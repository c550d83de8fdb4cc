// Texts as the byte lists that terminal commands carry.
const encoder = new TextEncoder();

/** The UTF-8 bytes of a text as an array of byte values. */
export function utf8Bytes(text: string): number[] {
  return Array.from(encoder.encode(text));
}
