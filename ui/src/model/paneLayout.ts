// A tab's pane layout: a tree of leaves (one session each) and splits.
import { randomBase36Id } from "./ids";

export type SplitDirection = "vertical" | "horizontal";

export interface LeafNode {
  id: string;
  type: "leaf";
  sessionId: string;
}

export interface SplitNode {
  id: string;
  type: "split";
  /** "vertical": side by side, left to right; "horizontal": stacked, top to bottom. */
  direction: SplitDirection;
  /** One percentage per child, adding up to 100. */
  sizes: number[];
  children: LayoutNode[];
}

export type LayoutNode = LeafNode | SplitNode;

/** A leaf of the session; its id is the session id. */
export function leaf(sessionId: string): LeafNode {
  return { id: sessionId, type: "leaf", sessionId };
}

/** A new split id: "split-" and up to 9 base-36 characters. */
export function newSplitId(): string {
  return `split-${randomBase36Id()}`;
}

/** A deep copy; the store changes copies only. */
export function cloneLayout(node: LayoutNode): LayoutNode {
  if (node.type === "leaf") return { ...node };
  return { ...node, sizes: [...node.sizes], children: node.children.map(cloneLayout) };
}

/** True when some leaf holds the session. */
export function layoutContains(node: LayoutNode, sessionId: string): boolean {
  if (node.type === "leaf") return node.sessionId === sessionId;
  return node.children.some((child) => layoutContains(child, sessionId));
}

/** The session of the leftmost leaf; "" for a split without children. */
export function firstSessionOf(node: LayoutNode): string {
  if (node.type === "leaf") return node.sessionId;
  return node.children.length > 0 ? firstSessionOf(node.children[0]) : "";
}

/** The sessions of all leaves, left to right. */
export function sessionsOf(node: LayoutNode): string[] {
  if (node.type === "leaf") return [node.sessionId];
  return node.children.flatMap(sessionsOf);
}

/** In place: the first leaf of `sessionId` becomes a 50/50 split with a new leaf after it. */
export function splitLeaf(
  node: LayoutNode,
  sessionId: string,
  direction: SplitDirection,
  newSessionId: string,
): boolean {
  if (node.type === "split") {
    return node.children.some((child) => splitLeaf(child, sessionId, direction, newSessionId));
  }
  if (node.sessionId !== sessionId) return false;
  const split: SplitNode = {
    id: newSplitId(),
    type: "split",
    direction,
    sizes: [50, 50],
    children: [leaf(sessionId), leaf(newSessionId)],
  };
  // The leaf object itself turns into the split, so a caller's root reference stays valid.
  const target = node as unknown as Record<string, unknown>;
  delete target.sessionId;
  Object.assign(target, split);
  return true;
}

/** The tree without the session's leaf, or null when nothing remains; kept splits share equally. */
export function removeLeaf(node: LayoutNode, sessionId: string): LayoutNode | null {
  if (node.type === "leaf") return node.sessionId === sessionId ? null : node;
  if (node.children.length === 0) return node;
  const children = node.children
    .map((child) => removeLeaf(child, sessionId))
    .filter((child): child is LayoutNode => child !== null);
  if (children.length === 0) return null;
  if (children.length === 1) return children[0];
  return { ...node, children, sizes: children.map(() => 100 / children.length) };
}

/** In place: sets `sizes` of the first node (parents before children) with the id. */
export function setNodeSizes(node: LayoutNode, nodeId: string, sizes: number[]): boolean {
  if (node.id === nodeId) {
    if (node.type === "split") node.sizes = [...sizes];
    else Object.assign(node, { sizes: [...sizes] });
    return true;
  }
  return node.type === "split" && node.children.some((child) => setNodeSizes(child, nodeId, sizes));
}

/** 1 for a leaf (and for a split without children); else the sum over the children. */
export function countPanes(node: LayoutNode): number {
  if (node.type === "leaf" || node.children.length === 0) return 1;
  return node.children.reduce((sum, child) => sum + countPanes(child), 0);
}
