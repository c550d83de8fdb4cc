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
  // indexOf rather than includes: the engine the window ships runs it several times faster.
  for (const s of candidates) if (s.name.indexOf(needle) !== -1 || s.detail.indexOf(needle) !== -1) found.push(s);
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
 * only among the fewest candidates it knows hold every match: a text that holds the needle holds
 * every part of it, so the matches of a recent needle inside this one, or (once `prepare` has
 * run) the items with the needle's rarest character, will do. A needle seen lately is answered at
 * once.
 */
export class PaletteSearch {
  private readonly all: PaletteItem[];
  private readonly remembered: Remembered[] = [];
  private withCharacter: Map<string, Searchable[]> | null = null;

  constructor(private readonly items: readonly Searchable[]) {
    this.all = items.map((s) => s.item);
  }

  /** Lists, for each character of the items' texts, the items that hold it. */
  prepare(): void {
    if (this.withCharacter) return;
    const index = new Map<string, Searchable[]>();
    for (const s of this.items)
      for (const text of [s.name, s.detail])
        for (let i = 0; i < text.length; i++) {
          const holders = index.get(text[i]);
          if (!holders) index.set(text[i], [s]);
          else if (holders[holders.length - 1] !== s) holders.push(s);
        }
    this.withCharacter = index;
  }

  shown(query: string): readonly PaletteItem[] {
    if (isBlank(query)) return this.all;
    const needle = query.toLowerCase();
    const seen = this.remembered.find((r) => r.needle === needle);
    if (seen) return seen.shown;
    const found =
      this.withCharacter && needle.length === 1
        ? (this.withCharacter.get(needle) ?? [])
        : matching(this.candidatesFor(needle), needle);
    const shown = found.map((s) => s.item);
    this.remembered.push({ needle, found, shown });
    if (this.remembered.length > REMEMBERED_NEEDLES) this.remembered.shift();
    return shown;
  }

  /** The fewest items known to hold every match of the needle. */
  private candidatesFor(needle: string): readonly Searchable[] {
    let candidates = this.items;
    for (const r of this.remembered)
      if (r.found.length < candidates.length && needle.includes(r.needle)) candidates = r.found;
    if (this.withCharacter)
      for (let i = 0; i < needle.length; i++) {
        const holders = this.withCharacter.get(needle[i]) ?? [];
        if (holders.length < candidates.length) candidates = holders;
      }
    return candidates;
  }
}
