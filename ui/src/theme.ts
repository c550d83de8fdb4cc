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

let systemListener: ((event: MediaQueryListEvent) => void) | null = null;

/** Replaces the one system-scheme listener: removes the previous one, adds a new one when on. */
export function watchSystemTheme(on: boolean, callback: () => void): void {
  if (typeof window === "undefined") return;
  const query = window.matchMedia(DARK_QUERY);
  if (systemListener) query.removeEventListener("change", systemListener);
  systemListener = null;
  if (on) {
    systemListener = () => callback();
    query.addEventListener("change", systemListener);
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
