// A folder's listing as the page keeps it.
import type { SftpEntry } from "./types";

/** Gives each entry of a listing of `folder` whose path reads as the folder's prefix and its name
 *  that same text made by joining the two. A joined text shares the name's characters instead of
 *  holding a copy of them, so a folder of a million long names costs the page about half as much.
 *  Any other path is kept as it came. */
export function sharePathsWithNames(entries: SftpEntry[], folder: string): void {
  const prefix = folder === "/" ? "/" : `${folder}/`;
  for (const entry of entries) {
    const { path, name } = entry;
    if (path.length === prefix.length + name.length && path.startsWith(prefix) && path.endsWith(name)) {
      entry.path = prefix + name;
    }
  }
}
