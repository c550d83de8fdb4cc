// Pure helpers of the remote file panel: ordering, paths and the texts of the columns.
import type { SftpEntry } from "../../ipc/types";

/** Folders first, then files; each group by name in the user's locale's order. */
export function sortEntries(entries: readonly SftpEntry[]): SftpEntry[] {
  // One collator for the whole sort: much quicker than localeCompare per pair, same order.
  const byName = new Intl.Collator().compare;
  return [...entries].sort((a, b) => {
    if (a.is_dir !== b.is_dir) return a.is_dir ? -1 : 1;
    return byName(a.name, b.name);
  });
}

/** The folder above `path`; "/" for "/" and for top-level folders. */
export function parentPath(path: string): string {
  const parts = path.split("/").filter((p) => p !== "");
  parts.pop();
  return "/" + parts.join("/");
}

/** The file name of a local path: the part after the last "/" or "\". */
export function localFileName(localPath: string): string {
  return localPath.split(/[\\/]/).pop() ?? localPath;
}

/** The remote path of `name` inside the folder `dir`. */
export function remoteChild(dir: string, name: string): string {
  return dir === "/" ? `/${name}` : `${dir}/${name}`;
}

const UNITS = ["B", "KB", "MB", "GB", "TB"];

/** A byte count as "1.5 KB": the unit chosen first, then one decimal, ".0" dropped. */
export function formatFileSize(bytes: number): string {
  if (bytes === 0) return "0 B";
  let i = 0;
  while (i < UNITS.length - 1 && 1024 ** (i + 1) <= bytes) i++;
  const value = Math.round((bytes / 1024 ** i) * 10) / 10;
  return `${value} ${UNITS[i]}`;
}

/** A modification time as local date and time; "---" when absent or 0. */
export function formatModified(seconds: number | null | undefined): string {
  if (!seconds) return "---";
  return new Date(seconds * 1000).toLocaleString(undefined, {
    month: "short",
    day: "numeric",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}
