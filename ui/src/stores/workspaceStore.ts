// The terminal workspace's layout: the tabs in display order, each tab's pane tree and the
// active session. It knows sessions only by id; the session store decides when they come and go.
// Nothing is persisted.
import { create } from "zustand";
import {
  cloneLayout,
  firstSessionOf,
  layoutContains,
  leaf,
  removeLeaf,
  sessionsOf,
  setNodeSizes,
  splitLeaf,
  type LayoutNode,
  type SplitDirection,
} from "../model/paneLayout";

export interface WorkspaceState {
  /** The session whose pane has the focus; null shows the welcome screen. */
  activeSessionId: string | null;
  tabs: string[];
  tabLayouts: Record<string, LayoutNode>;

  /** A new tab at the end holding just the session, which becomes active. */
  openTab: (sessionId: string) => void;
  /** The tab goes; when it held the active session, the last tab left shows. */
  closeTab: (tabId: string, sessionIds: readonly string[]) => void;
  /** The session's pane goes: its tab shrinks, or goes when nothing remains. */
  removePane: (sessionId: string) => void;
  /** The session's pane is split, the new session beside it and active (also when no tab holds it). */
  splitPane: (sessionId: string, direction: SplitDirection, newSessionId: string) => void;
  setActiveSession: (id: string | null) => void;
  updateNodeSizes: (tabId: string, nodeId: string, sizes: number[]) => void;
  reorderTabs: (fromId: string, toId: string) => void;
}

type Layout = Pick<WorkspaceState, "activeSessionId" | "tabs" | "tabLayouts">;

function without<T>(record: Record<string, T>, id: string): Record<string, T> {
  const copy = { ...record };
  delete copy[id];
  return copy;
}

/** The first tab, in the order tabs were made, whose layout holds the session. */
export function tabHolding(layouts: Record<string, LayoutNode>, sessionId: string): string | undefined {
  return Object.keys(layouts).find((tabId) => layoutContains(layouts[tabId], sessionId));
}

/** The sessions a tab shows: those of its layout, or just its id when it has none. */
export function sessionsOfTab(layouts: Record<string, LayoutNode>, tabId: string): string[] {
  const layout = layouts[tabId];
  return layout ? sessionsOf(layout) : [tabId];
}

/** The session to show once a tab has gone: the first pane of the last tab left. */
function activeAfterTabGone(tabs: readonly string[], layouts: Record<string, LayoutNode>): string | null {
  const last = tabs[tabs.length - 1];
  if (last === undefined) return null;
  return layouts[last] ? firstSessionOf(layouts[last]) : last;
}

/** The layout with the tab's tree replaced by a changed copy; unchanged when `change` finds nothing. */
function withChangedTree(s: Layout, tabId: string, change: (copy: LayoutNode) => boolean): Partial<Layout> | null {
  const copy = cloneLayout(s.tabLayouts[tabId]);
  return change(copy) ? { tabLayouts: { ...s.tabLayouts, [tabId]: copy } } : null;
}

export const useWorkspaceStore = create<WorkspaceState>()((set) => ({
  activeSessionId: null,
  tabs: [],
  tabLayouts: {},

  openTab: (sessionId) =>
    set((s) => ({
      tabLayouts: { ...s.tabLayouts, [sessionId]: leaf(sessionId) },
      tabs: [...s.tabs, sessionId],
      activeSessionId: sessionId,
    })),

  closeTab: (tabId, sessionIds) =>
    set((s) => {
      const tabs = s.tabs.filter((t) => t !== tabId);
      const tabLayouts = without(s.tabLayouts, tabId);
      const change: Partial<Layout> = { tabLayouts, tabs };
      const active = s.activeSessionId;
      if (active !== null && (active === tabId || sessionIds.includes(active))) {
        change.activeSessionId = activeAfterTabGone(tabs, tabLayouts);
      }
      return change;
    }),

  removePane: (sessionId) =>
    set((s) => {
      const tabId = tabHolding(s.tabLayouts, sessionId);
      if (tabId === undefined) return {};
      const reduced = removeLeaf(cloneLayout(s.tabLayouts[tabId]), sessionId);
      if (reduced !== null) {
        const change: Partial<Layout> = { tabLayouts: { ...s.tabLayouts, [tabId]: reduced } };
        if (s.activeSessionId === sessionId) change.activeSessionId = firstSessionOf(reduced);
        return change;
      }
      const tabs = s.tabs.filter((t) => t !== tabId);
      const tabLayouts = without(s.tabLayouts, tabId);
      const change: Partial<Layout> = { tabLayouts, tabs };
      if (s.activeSessionId === sessionId || s.activeSessionId === tabId) {
        change.activeSessionId = activeAfterTabGone(tabs, tabLayouts);
      }
      return change;
    }),

  splitPane: (sessionId, direction, newSessionId) =>
    set((s) => {
      const tabId = tabHolding(s.tabLayouts, sessionId);
      const split =
        tabId === undefined
          ? null
          : withChangedTree(s, tabId, (copy) => splitLeaf(copy, sessionId, direction, newSessionId));
      return { ...split, activeSessionId: newSessionId };
    }),

  setActiveSession: (id) => set({ activeSessionId: id }),

  updateNodeSizes: (tabId, nodeId, sizes) =>
    set((s) => {
      if (!s.tabLayouts[tabId]) return {};
      return withChangedTree(s, tabId, (copy) => setNodeSizes(copy, nodeId, sizes)) ?? {};
    }),

  reorderTabs: (fromId, toId) =>
    set((s) => {
      const from = s.tabs.indexOf(fromId);
      const to = s.tabs.indexOf(toId);
      if (fromId === toId || from < 0 || to < 0) return {};
      const tabs = s.tabs.filter((t) => t !== fromId);
      tabs.splice(to, 0, fromId);
      return { tabs };
    }),
}));
