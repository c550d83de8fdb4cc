// The host tree from the keyboard: its rows in the order they are drawn, where an arrow key
// moves the focus (or which group it opens or closes), and the keys a row answers itself.
import type { KeyboardEvent } from "react";
import type { GroupTreeNode } from "../../ipc/types";

export interface TreeRow {
  /** "group:<id>" or "host:<id>", unique in the tree. */
  key: string;
  kind: "group" | "host";
  id: string;
  /** The key of the group row the row is drawn under; null at the top. */
  parent: string | null;
  /** For a group: whether its children are drawn. */
  expanded: boolean;
}

export const groupKey = (id: string) => `group:${id}`;
export const hostKey = (id: string) => `host:${id}`;

/** The rows that are drawn, top to bottom: a group, then (when open) its child groups and hosts. */
export function visibleRows(tree: readonly GroupTreeNode[], expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (node: GroupTreeNode, parent: string | null) => {
    const key = groupKey(node.group.id);
    const open = expanded.has(node.group.id);
    rows.push({ key, kind: "group", id: node.group.id, parent, expanded: open });
    if (!open) return;
    for (const child of node.children) walk(child, key);
    for (const host of node.hosts)
      rows.push({ key: hostKey(host.id), kind: "host", id: host.id, parent: key, expanded: false });
  };
  for (const node of tree) walk(node, null);
  return rows;
}

/** What an arrow key does on a row: move the focus to a row, or open or close a group. */
export type TreeMove = { focus: string } | { toggle: string } | null;

/**
 * Up and Down go to the row above and below; Right opens a closed group and enters an open
 * one; Left closes an open group and otherwise goes to the row's group.
 */
export function treeMove(rows: readonly TreeRow[], from: string, key: string): TreeMove {
  const at = rows.findIndex((r) => r.key === from);
  if (at < 0) return null;
  const row = rows[at];
  switch (key) {
    case "ArrowDown":
      return at + 1 < rows.length ? { focus: rows[at + 1].key } : null;
    case "ArrowUp":
      return at > 0 ? { focus: rows[at - 1].key } : null;
    case "ArrowRight":
      if (row.kind !== "group") return null;
      if (!row.expanded) return { toggle: row.id };
      return rows[at + 1]?.parent === row.key ? { focus: rows[at + 1].key } : null;
    case "ArrowLeft":
      if (row.kind === "group" && row.expanded) return { toggle: row.id };
      return row.parent ? { focus: row.parent } : null;
    default:
      return null;
  }
}

/** The row that Tab reaches: the last one focused while it is drawn, else the first row. */
export function tabStop(rows: readonly TreeRow[], lastFocused: string | null): string | null {
  if (lastFocused && rows.some((r) => r.key === lastFocused)) return lastFocused;
  return rows[0]?.key ?? null;
}

/** What a key pressed on the row itself asks for: its click's action, or its menu. */
export function rowKeyAction(e: KeyboardEvent<HTMLElement>): "activate" | "menu" | null {
  if (e.target !== e.currentTarget) return null;
  if (e.key === "Enter") return "activate";
  if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) return "menu";
  return null;
}

/** Where a menu opened from the keyboard shows: under the row, a little in from its left. */
export function menuUnderRow(row: HTMLElement): { x: number; y: number } {
  const r = row.getBoundingClientRect();
  return { x: r.left + 12, y: r.bottom + 2 };
}
