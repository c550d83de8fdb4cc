// Sessions and the tabs that show them, put into the session and workspace stores together.
import type { LayoutNode } from "../../../src/model/paneLayout";
import { useSessionStore, type SessionEntry } from "../../../src/stores/sessionStore";
import { useWorkspaceStore } from "../../../src/stores/workspaceStore";

export interface ShownSessions {
  sessions: SessionEntry[];
  tabs: string[];
  tabLayouts: Record<string, LayoutNode>;
  activeSessionId: string | null;
}

export function showSessions({ sessions, tabs, tabLayouts, activeSessionId }: ShownSessions): void {
  useSessionStore.setState({ sessions: Object.fromEntries(sessions.map((s) => [s.id, s])) });
  useWorkspaceStore.setState({ tabs, tabLayouts, activeSessionId });
}
