// Walks over the host library's group tree.
import type { GroupTreeNode, Host } from "../ipc/types";

/** Every host of the tree, depth first: a group's own hosts, then its child groups' in turn. */
export function hostsOfTree(nodes: readonly GroupTreeNode[]): Host[] {
  return nodes.flatMap((node) => [...node.hosts, ...hostsOfTree(node.children)]);
}
