// Merging the cloud's snippets into the local live list and tombstones. Unlike the library
// records, a tie (or an unreadable time) goes to the cloud's copy.
import type { Snippet } from "../ipc/types";
import { indexById } from "./diff";
import { normalizeTimestamp } from "./timestamps";

export interface SnippetMergeResult {
  snippets: Snippet[];
  deletedSnippets: Snippet[];
  /** Local records the cloud lacks or holds in an older state. */
  toPush: Snippet[];
}

function normalized(snippet: Snippet): Snippet {
  return {
    ...snippet,
    created_at: normalizeTimestamp(snippet.created_at),
    updated_at: normalizeTimestamp(snippet.updated_at),
    deleted_at: snippet.deleted_at ? normalizeTimestamp(snippet.deleted_at) : null,
  };
}

/** True only when both times read and the local one is later. */
function localIsNewer(mine: Snippet, theirs: Snippet): boolean {
  const localTime = Date.parse(normalizeTimestamp(mine.updated_at));
  const cloudTime = Date.parse(normalizeTimestamp(theirs.updated_at));
  return !Number.isNaN(localTime) && !Number.isNaN(cloudTime) && localTime > cloudTime;
}

/** Last writer wins per id; the answer's lists replace the store's lists. */
export function mergeSnippets(
  live: readonly Snippet[],
  tombstones: readonly Snippet[],
  cloudList: readonly Snippet[],
): SnippetMergeResult {
  const local = indexById([...live, ...tombstones]);
  const cloud = indexById(cloudList);
  const taken: Snippet[] = [];
  const toPush: Snippet[] = [];
  for (const [id, mine] of local) {
    const theirs = cloud.get(id);
    if (theirs && !localIsNewer(mine, theirs)) {
      taken.push(theirs);
    } else {
      const record = normalized(mine);
      taken.push(record);
      toPush.push(record);
    }
  }
  for (const [id, theirs] of cloud) {
    if (!local.has(id)) taken.push(theirs);
  }
  return {
    snippets: taken.filter((s) => !s.deleted_at),
    deletedSnippets: taken.filter((s) => s.deleted_at),
    toPush,
  };
}
