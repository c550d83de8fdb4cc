// Names that a server chose, made safe to show and to save under on this machine.

// Characters a person would not see where they stand: control characters, format characters
// (the bidirectional controls that reorder the text around them, zero-width spaces and joiners,
// the word joiner and invisible operators, the byte order mark, the soft hyphen, tags), line and
// paragraph separators, every other code point that is drawn as nothing (fillers, variation
// selectors, the combining grapheme joiner), and the object replacement character, which the
// web view draws as nothing too. A lone surrogate U+DC80 to U+DCFF is a byte of the name that is
// not UTF-8, as the backend sends it so that the name goes back to the server byte for byte.
const INVISIBLE = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}\uFFFC\p{Cs}]/gu;
// A name drawn as nothing at all: white space of any width, the blank braille pattern.
const BLANK = /^[\p{White_Space}\u2800]+$/u;
// C0 and C1 control characters, DEL, and the bidirectional controls.
// eslint-disable-next-line no-control-regex -- matching control characters is the point
const UNSAVABLE = /[\u0000-\u001F\u007F-\u009F\u202A-\u202E\u2066-\u2069\u200E\u200F]/g;

// "\u200B", "\u{E0041}" past the first plane, "\xFF" for a byte that is not UTF-8.
function escaped(c: string): string {
  const code = c.codePointAt(0)!;
  const hex = code.toString(16).toUpperCase();
  if (code >= 0xdc80 && code <= 0xdcff) return "\\x" + hex.slice(2);
  return hex.length > 4 ? `\\u{${hex}}` : "\\u" + hex.padStart(4, "0");
}

/** `name` with every character a person would not see shown as its escape ("\u202E", "\u200B"),
 *  each byte that is not UTF-8 as "\xFF", and a name that would show as nothing (spaces only) in
 *  escapes throughout, so that the text reads in its real order and nothing in it goes unseen. */
export function shownName(name: string): string {
  const shown = name.replace(INVISIBLE, escaped);
  return BLANK.test(shown) ? Array.from(shown, escaped).join("") : shown;
}

// Bytes of a name that are not UTF-8, as the backend sends them.
const BYTES = /\p{Cs}/gu;

/** The file name to suggest for saving a remote `name`: its last "/"-separated part without control
 *  characters, its bytes that are not UTF-8 as "\xFF"; "download" when nothing usable is left. */
export function savedFileName(name: string): string {
  const last =
    name
      .replace(UNSAVABLE, "")
      .replace(BYTES, escaped)
      .split("/")
      .filter((part) => part !== "")
      .pop() ?? "";
  return last === "" || last === "." || last === ".." ? "download" : last;
}
