// Reading the two timestamp forms that sync records carry: ISO-8601 and SQLite's
// "date time" without a zone (which is UTC).

/** The SQLite form (a blank, no "T") turned into ISO-8601 UTC; any other text unchanged. */
export function sqliteToIso(text: string): string {
  if (!text.includes(" ") || text.includes("T")) return text;
  const iso = text.replace(" ", "T");
  return iso.endsWith("Z") ? iso : `${iso}Z`;
}

/** Milliseconds since the epoch; 0 for an absent, empty or unreadable text. */
export function parseTimestamp(value: string | null | undefined): number {
  if (!value) return 0;
  const ms = Date.parse(sqliteToIso(value));
  return Number.isNaN(ms) ? 0 : ms;
}

/** ISO-8601 UTC text: now for an absent value, epoch milliseconds converted, SQLite form fixed. */
export function normalizeTimestamp(value: string | number | null | undefined): string {
  if (value === undefined || value === null || value === "") return new Date().toISOString();
  if (typeof value === "number") return new Date(value).toISOString();
  return sqliteToIso(value);
}
