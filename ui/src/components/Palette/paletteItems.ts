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

/** All items for a blank query; else those with the lower-cased query (untrimmed) in a text. */
export function filterItems(items: readonly Searchable[], query: string): PaletteItem[] {
  if (query.trim() === "") return items.map((s) => s.item);
  const needle = query.toLowerCase();
  const shown: PaletteItem[] = [];
  for (const s of items) if (s.name.includes(needle) || s.detail.includes(needle)) shown.push(s.item);
  return shown;
}
