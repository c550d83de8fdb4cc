// The element each pane of a tab lives in. A pane is drawn once, into its own element, and
// the layout's slots move that element when the layout changes: a split, a closed neighbour
// or a retried session moves a pane's terminal, screen, scrollback and cursor intact.
import { createContext, useContext } from "react";

export class PaneHosts {
  private readonly hosts = new Map<string, HTMLDivElement>();

  /** The session's element; made the first time it is asked for. */
  hostFor(sessionId: string): HTMLDivElement {
    let host = this.hosts.get(sessionId);
    if (!host) {
      host = document.createElement("div");
      host.className = "pane-host";
      host.dataset.sessionId = sessionId;
      this.hosts.set(sessionId, host);
    }
    return host;
  }

  /** Forgets the elements of every session not in `sessionIds`. */
  keepOnly(sessionIds: readonly string[]): void {
    const kept = new Set(sessionIds);
    for (const [id, host] of this.hosts) {
      if (kept.has(id)) continue;
      host.remove();
      this.hosts.delete(id);
    }
  }
}

export const PaneHostsContext = createContext<PaneHosts | null>(null);

/** The pane elements of the tab being drawn. */
export function usePaneHosts(): PaneHosts {
  const hosts = useContext(PaneHostsContext);
  if (!hosts) throw new Error("a pane slot is drawn outside its tab");
  return hosts;
}
