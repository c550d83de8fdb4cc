// A controllable "(prefers-color-scheme: dark)" query. As in browsers, each matchMedia call
// answers a new query object with listeners of its own.
type Listener = (e: MediaQueryListEvent) => void;
const queries: Set<Listener>[] = [];

export const scheme = {
  dark: true,
  set(dark: boolean) {
    this.dark = dark;
    for (const q of queries) for (const l of [...q]) l({ matches: dark } as MediaQueryListEvent);
  },
  /** Listeners registered on all query objects together. */
  listenerCount: () => queries.reduce((n, q) => n + q.size, 0),
};

window.matchMedia = ((query: string) => {
  const own = new Set<Listener>();
  queries.push(own);
  return {
    media: query,
    get matches() {
      return scheme.dark;
    },
    addEventListener: (_: string, l: Listener) => own.add(l),
    removeEventListener: (_: string, l: Listener) => own.delete(l),
  };
}) as unknown as typeof window.matchMedia;
