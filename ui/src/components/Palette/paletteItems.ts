// What the command palette can find: the library's hosts, then the snippets.
import type { GroupTreeNode, Host, Snippet } from "../../ipc/types";
import { hostsOfTree } from "../../model/libraryTree";

export type PaletteItem = { type: "host"; data: Host } | { type: "snippet"; data: Snippet };

/** An item with the two lower-cased texts a query is looked for in. */
interface Searchable {
  item: PaletteItem;
  name: string;
  detail: string;
}

/** The hosts of the tree in palette order, then the snippets in store order, ready to search. */
export function searchableItems(tree: readonly GroupTreeNode[], snippets: readonly Snippet[]): Searchable[] {
  return [
    ...hostsOfTree(tree).map((host): Searchable => ({
      item: { type: "host", data: host },
      name: host.name.toLowerCase(),
      detail: host.hostname.toLowerCase(),
    })),
    ...snippets.map((snippet): Searchable => ({
      item: { type: "snippet", data: snippet },
      name: snippet.name.toLowerCase(),
      detail: snippet.command.toLowerCase(),
    })),
  ];
}

const isBlank = (query: string) => query.trim() === "";

/** The candidates that hold the lower-cased needle in a text, in their order. */
function matching(candidates: readonly Searchable[], needle: string): Searchable[] {
  const found: Searchable[] = [];
  for (const s of candidates) if (s.name.includes(needle) || s.detail.includes(needle)) found.push(s);
  return found;
}

/** All items for a blank query; else those with the lower-cased query (untrimmed) in a text. */
export function filterItems(items: readonly Searchable[], query: string): PaletteItem[] {
  return (isBlank(query) ? items : matching(items, query.toLowerCase())).map((s) => s.item);
}

/** How many of the latest needles a search keeps the matches of. */
const REMEMBERED_NEEDLES = 16;

interface Remembered {
  needle: string;
  found: Searchable[];
  shown: PaletteItem[];
}

/**
 * The palette's search as the user types: answers exactly what `filterItems` answers, but looks
 * only among the matches of the longest remembered needle that the new one contains (a text that
 * holds the new needle holds every part of it), and answers a needle seen lately at once.
 */
export class PaletteSearch {
  private readonly all: PaletteItem[];
  private readonly remembered: Remembered[] = [];

  constructor(private readonly items: readonly Searchable[]) {
    this.all = items.map((s) => s.item);
  }

  shown(query: string): readonly PaletteItem[] {
    if (isBlank(query)) return this.all;
    const needle = query.toLowerCase();
    const seen = this.remembered.find((r) => r.needle === needle);
    if (seen) return seen.shown;
    let candidates = this.items;
    let within = "";
    for (const r of this.remembered)
      if (r.needle.length > within.length && needle.includes(r.needle)) {
        candidates = r.found;
        within = r.needle;
      }
    const found = matching(candidates, needle);
    const shown = found.map((s) => s.item);
    this.remembered.push({ needle, found, shown });
    if (this.remembered.length > REMEMBERED_NEEDLES) this.remembered.shift();
    return shown;
  }
}
