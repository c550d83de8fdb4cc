// A controllable "(prefers-color-scheme: dark)" query.
export const scheme = {
  dark: true,
  listeners: new Set<(e: MediaQueryListEvent) => void>(),
  set(dark: boolean) {
    this.dark = dark;
    for (const l of [...this.listeners]) l({ matches: dark } as MediaQueryListEvent);
  },
};
window.matchMedia = ((query: string) => ({
  media: query,
  get matches() {
    return scheme.dark;
  },
  addEventListener: (_: string, l: (e: MediaQueryListEvent) => void) => scheme.listeners.add(l),
  removeEventListener: (_: string, l: (e: MediaQueryListEvent) => void) => scheme.listeners.delete(l),
})) as unknown as typeof window.matchMedia;

