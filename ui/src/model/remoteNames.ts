// Names that a server chose, made safe to show and to save under on this machine.

// Characters that reorder the text around them (embeddings, overrides, isolates, marks).
const BIDI_CONTROLS = /[\u202A-\u202E\u2066-\u2069\u200E\u200F]/g;
// C0 and C1 control characters, DEL, and the bidirectional controls.
// eslint-disable-next-line no-control-regex -- matching control characters is the point
const UNSAVABLE = /[\u0000-\u001F\u007F-\u009F\u202A-\u202E\u2066-\u2069\u200E\u200F]/g;

const escaped = (c: string) => "\\u" + c.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0");

/** `name` with every bidirectional control shown as its escape ("\u202E"), so the text reads in its real order. */
export function shownName(name: string): string {
  return name.replace(BIDI_CONTROLS, escaped);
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
