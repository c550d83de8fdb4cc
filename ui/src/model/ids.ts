// Random ids for records and layout nodes the page makes itself.

/** Up to 9 base-36 characters from a pseudo-random fraction. */
export function randomBase36Id(): string {
  return Math.random().toString(36).substring(2, 11);
}

/** A new snippet id: a version-4 UUID where the page has one, else a short random text. */
export function newSnippetId(): string {
  const c = typeof crypto === "undefined" ? undefined : crypto;
  return typeof c?.randomUUID === "function" ? c.randomUUID() : randomBase36Id();
}
