// The bindings' diagnostics: a logger of four levels, each called with (fields, message).

export type Fields = Record<string, unknown>;
export interface Logger {
  debug(fields: Fields, message: string): void;
  info(fields: Fields, message: string): void;
  warn(fields: Fields, message: string): void;
  error(fields: Fields, message: string): void;
}

/** A logger writing to the page console; `error` writes the message, the error, the rest. */
export function consoleLogger(): Logger {
  return {
    debug: (fields, message) => console.debug(message, fields),
    info: (fields, message) => console.info(message, fields),
    warn: (fields, message) => console.warn(message, fields),
    error: (fields, message) => {
      const { error, ...rest } = fields;
      console.error(message, error, rest);
    },
  };
}

/** A logger that writes nothing. */
export function noopLogger(): Logger {
  const nothing = () => undefined;
  return { debug: nothing, info: nothing, warn: nothing, error: nothing };
}

/** A failure as an error object: errors unchanged, texts as the message, else its JSON. */
export function toError(failure: unknown): Error {
  if (failure instanceof Error) return failure;
  if (typeof failure === "string") return new Error(failure);
  let text: string;
  try {
    text = JSON.stringify(failure) ?? String(failure);
  } catch {
    text = String(failure);
  }
  return new Error(text);
}
