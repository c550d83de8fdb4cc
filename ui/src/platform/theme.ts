// The colour theme on the document root: the class "light" selects the light tokens.

export type Theme = "system" | "light" | "dark";

const DARK_QUERY = "(prefers-color-scheme: dark)";
export const THEME_STORAGE_KEY = "theme";

/** Applies a theme word to the document root; any word but "system" and "light" is dark. */
export function applyTheme(theme: string): void {
  if (typeof window === "undefined" || typeof document === "undefined") return;
  const root = document.documentElement;
  let light: boolean;
  if (theme === "system") light = !window.matchMedia(DARK_QUERY).matches;
  else light = theme === "light";
  root.classList.toggle("light", light);
}

// The one system-scheme listener and the query it is registered on: each matchMedia call
// answers a new query object, so removal must go to the one that holds the listener.
let systemWatch: { query: MediaQueryList; listener: () => void } | null = null;

/** Replaces the one system-scheme listener: removes the previous one, adds a new one when on. */
export function watchSystemTheme(on: boolean, callback: () => void): void {
  if (typeof window === "undefined") return;
  if (systemWatch) systemWatch.query.removeEventListener("change", systemWatch.listener);
  systemWatch = null;
  if (on) {
    const query = window.matchMedia(DARK_QUERY);
    const listener = () => callback();
    query.addEventListener("change", listener);
    systemWatch = { query, listener };
  }
}

/** The stored theme word ("system" when none); an unknown word is kept as it is. */
export function storedTheme(): string {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY) ?? "system";
  } catch {
    return "system";
  }
}
