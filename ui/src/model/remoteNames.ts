// Names that a server chose, made safe to show and to save under on this machine.

// Characters a person would not see where they stand: control characters, format characters
// (the bidirectional controls that reorder the text around them, zero-width spaces and joiners,
// the word joiner and invisible operators, the byte order mark, the soft hyphen, tags), line and
// paragraph separators, every other code point that is drawn as nothing (fillers, variation
// selectors, the combining grapheme joiner), and the object replacement character, which the
// web view draws as nothing too.
const INVISIBLE = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}\uFFFC]/gu;
// C0 and C1 control characters, DEL, and the bidirectional controls.
// eslint-disable-next-line no-control-regex -- matching control characters is the point
const UNSAVABLE = /[\u0000-\u001F\u007F-\u009F\u202A-\u202E\u2066-\u2069\u200E\u200F]/g;

// "\u200B", or "\u{E0041}" past the first plane.
function escaped(c: string): string {
  const hex = c.codePointAt(0)!.toString(16).toUpperCase();
  return hex.length > 4 ? `\\u{${hex}}` : "\\u" + hex.padStart(4, "0");
}

/** `name` with every character a person would not see shown as its escape ("\u202E", "\u200B"), so
 *  that the text reads in its real order and nothing in it goes unseen. */
export function shownName(name: string): string {
  return name.replace(INVISIBLE, escaped);
}

/** The file name to suggest for saving a remote `name`: its last "/"-separated part without control
 *  characters; "download" when nothing usable is left. */
export function savedFileName(name: string): string {
  const last =
    name
      .replace(UNSAVABLE, "")
      .split("/")
      .filter((part) => part !== "")
      .pop() ?? "";
  return last === "" || last === "." || last === ".." ? "download" : last;
}
