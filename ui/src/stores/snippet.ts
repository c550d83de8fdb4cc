// The command snippet record, kept in the page and in the cloud service only.

export interface Snippet {
  id: string;
  name: string;
  command: string;
  tags: string[];
  /** ISO-8601 UTC with milliseconds. */
  created_at: string;
  updated_at: string;
  /** Set only on a tombstone. */
  deleted_at: string | null;
}

/** Up to 9 base-36 characters from a pseudo-random fraction. */
export function randomBase36Id(): string {
  return Math.random().toString(36).substring(2, 11);
}

/** A new snippet id: a version-4 UUID where the page has one, else a short random text. */
export function newSnippetId(): string {
  const c = typeof crypto === "undefined" ? undefined : crypto;
  return typeof c?.randomUUID === "function" ? c.randomUUID() : randomBase36Id();
}
