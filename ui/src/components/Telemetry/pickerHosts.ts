// The hosts the split picker offers for a search text.
import type { GroupTreeNode, Host } from "../../ipc/types";
import { hostsOfTree } from "../../model/libraryTree";

/** Hosts whose name, host name or user name contain the search (any case); the current one left out while the search is empty. */
export function matchingHosts(tree: readonly GroupTreeNode[], search: string, currentHostId: string | null): Host[] {
  const needle = search.toLowerCase();
  return hostsOfTree(tree).filter((h) => {
    if (search === "" && h.id === currentHostId) return false;
    return [h.name, h.hostname, h.username].some((text) => (text ?? "").toLowerCase().includes(needle));
  });
}
