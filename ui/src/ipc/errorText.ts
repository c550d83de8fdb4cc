// The text form of a failure: the backend rejects with plain text, the page's own code with Errors.

/** The failure's text: a string as it is, an Error's message, anything else stringified. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
