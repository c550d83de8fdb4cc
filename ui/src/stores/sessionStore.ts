// The terminal workspace: sessions, the tabs that hold them, each tab's pane layout and the
// active session. Nothing is persisted.
import { create } from "zustand";
import { errorText } from "../ipc/errorText";
import { IpcClient } from "../ipc/IpcClient";
import { connectWithEvents, releaseSession } from "../ipc/sessionEvents";
import type { SessionInfo, SessionStatus, SftpEntry } from "../ipc/types";
import { utf8Bytes } from "../ipc/utf8";
import { biometricGate } from "./biometricGate";
import {
  cloneLayout,
  firstSessionOf,
  layoutContains,
  leaf,
  removeLeaf,
  replaceLeaf,
  sessionsOf,
  setNodeSizes,
  splitLeaf,
  type LayoutNode,
  type SplitDirection,
} from "../model/paneLayout";
import { useDialogStore } from "./dialogStore";

export interface SessionEntry extends SessionInfo {
  /** The last error a status update carried. */
  error: string | null;
  is_shared?: boolean;
  share_code?: string;
  share_role?: "guest";
}

export interface SessionState {
  sessions: Record<string, SessionEntry>;
  activeSessionId: string | null;
  connecting: Set<string>;
  tabs: string[];
  tabLayouts: Record<string, LayoutNode>;

  connect: (hostId: string) => Promise<string>;
  joinSharedSession: (code: string) => string;
  disconnect: (tabId: string) => Promise<void>;
  closePane: (sessionId: string) => Promise<void>;
  /** Connects the host of a session that ended again; the new session takes the old one's pane. */
  retrySession: (sessionId: string) => Promise<void>;
  removeSession: (sessionId: string) => void;
  setActiveSession: (id: string | null) => void;
  updateStatus: (id: string, status: SessionStatus, error?: string | null) => void;
  splitSession: (sessionId: string, direction: SplitDirection, hostId: string) => Promise<void>;
  updateNodeSizes: (tabId: string, nodeId: string, sizes: number[]) => void;
  reorderTabs: (fromId: string, toId: string) => void;
  /** Types the text into the session's shell as UTF-8; not awaited, failures ignored. */
  sendInput: (sessionId: string, text: string) => void;
  /** Tells the session its terminal's grid size; not awaited, failures ignored. */
  resizeTerminal: (sessionId: string, cols: number, rows: number) => void;
  /** The entries of a remote folder, over the session's SFTP channel. */
  listRemote: (sessionId: string, path: string) => Promise<SftpEntry[]>;
  downloadRemote: (sessionId: string, remote: string, local: string) => Promise<void>;
  uploadRemote: (sessionId: string, local: string, remote: string) => Promise<void>;
  /** Removes a remote file, or a remote folder when `entry.is_dir` is set. */
  deleteRemote: (sessionId: string, entry: Pick<SftpEntry, "path" | "is_dir">) => Promise<void>;
}

type Layout = Pick<SessionState, "sessions" | "activeSessionId" | "connecting" | "tabs" | "tabLayouts">;

function without<T>(record: Record<string, T>, ids: readonly string[]): Record<string, T> {
  const copy = { ...record };
  for (const id of ids) delete copy[id];
  return copy;
}

function withoutIds(set: Set<string>, ids: readonly string[]): Set<string> {
  const copy = new Set(set);
  for (const id of ids) copy.delete(id);
  return copy;
}

/** The first tab, in the order tabs were made, whose layout holds the session. */
function tabHolding(layouts: Record<string, LayoutNode>, sessionId: string): string | undefined {
  return Object.keys(layouts).find((tabId) => layoutContains(layouts[tabId], sessionId));
}

/** The session to show once a tab has gone: the first pane of the last tab left. */
function activeAfterTabGone(tabs: readonly string[], layouts: Record<string, LayoutNode>): string | null {
  const last = tabs[tabs.length - 1];
  if (last === undefined) return null;
  return layouts[last] ? firstSessionOf(layouts[last]) : last;
}

/** The entry stored, connecting, in a new tab of its own, and active. */
function withNewTab(s: Layout, entry: SessionEntry): Partial<Layout> {
  return {
    sessions: { ...s.sessions, [entry.id]: entry },
    connecting: new Set(s.connecting).add(entry.id),
    tabLayouts: { ...s.tabLayouts, [entry.id]: leaf(entry.id) },
    tabs: [...s.tabs, entry.id],
    activeSessionId: entry.id,
  };
}

/** The state without the session's pane: its tab shrinks, or goes when nothing remains. */
function withoutPane(s: Layout, sessionId: string): Partial<Layout> {
  const change: Partial<Layout> = {
    sessions: without(s.sessions, [sessionId]),
    connecting: withoutIds(s.connecting, [sessionId]),
  };
  const tabId = tabHolding(s.tabLayouts, sessionId);
  if (tabId === undefined) return change;
  const reduced = removeLeaf(cloneLayout(s.tabLayouts[tabId]), sessionId);
  if (reduced === null) {
    const tabs = s.tabs.filter((t) => t !== tabId);
    const tabLayouts = without(s.tabLayouts, [tabId]);
    change.tabLayouts = tabLayouts;
    change.tabs = tabs;
    if (s.activeSessionId === sessionId || s.activeSessionId === tabId) {
      change.activeSessionId = activeAfterTabGone(tabs, tabLayouts);
    }
  } else {
    change.tabLayouts = { ...s.tabLayouts, [tabId]: reduced };
    if (s.activeSessionId === sessionId) change.activeSessionId = firstSessionOf(reduced);
  }
  return change;
}

function connectedEntry(info: SessionInfo): SessionEntry {
  return { ...info, error: null };
}

/** `connect_ssh` after the biometric gate; the session's events are kept from the start. */
async function openSession(hostId: string): Promise<SessionInfo> {
  await biometricGate(hostId);
  return connectWithEvents(() => IpcClient.connectSsh(hostId));
}

/** A connection that could not start is shown in the window, not only in the console. */
function showConnectFailure(error: unknown): void {
  useDialogStore.getState().showNotice(`Could not connect: ${errorText(error)}`);
}

export const useSessionStore = create<SessionState>()((set, get) => ({
  sessions: {},
  activeSessionId: null,
  connecting: new Set(),
  tabs: [],
  tabLayouts: {},

  connect: async (hostId) => {
    try {
      const info = await openSession(hostId);
      set((s) => withNewTab(s, connectedEntry(info)));
      return info.id;
    } catch (error) {
      console.error("Failed to connect:", error);
      showConnectFailure(error);
      throw error;
    }
  },

  joinSharedSession: (code) => {
    const id = `shared-${code}`;
    // A code already joined selects its tab.
    if (get().sessions[id] && tabHolding(get().tabLayouts, id) !== undefined) {
      set({ activeSessionId: id });
      return id;
    }
    const entry: SessionEntry = {
      id,
      host_id: "shared",
      hostname: `Session: ${code}`,
      name: `Shared [${code}]`,
      status: "connecting",
      require_biometrics: false,
      tunnel_type: "none",
      error: null,
      is_shared: true,
      share_code: code,
      share_role: "guest",
    };
    set((s) => withNewTab(s, entry));
    return entry.id;
  },

  disconnect: async (tabId) => {
    const layout = get().tabLayouts[tabId];
    const ids = layout ? sessionsOf(layout) : [tabId];
    for (const id of ids) {
      await IpcClient.disconnectSsh(id).catch(() => undefined);
    }
    for (const id of ids) releaseSession(id);
    set((s) => {
      const tabs = s.tabs.filter((t) => t !== tabId);
      const tabLayouts = without(s.tabLayouts, [tabId]);
      const change: Partial<Layout> = {
        sessions: without(s.sessions, ids),
        connecting: withoutIds(s.connecting, ids),
        tabLayouts,
        tabs,
      };
      const active = s.activeSessionId;
      if (active !== null && (active === tabId || ids.includes(active))) {
        change.activeSessionId = activeAfterTabGone(tabs, tabLayouts);
      }
      return change;
    });
  },

  closePane: async (sessionId) => {
    await IpcClient.disconnectSsh(sessionId).catch(() => undefined);
    get().removeSession(sessionId);
  },

  retrySession: async (sessionId) => {
    const ended = get().sessions[sessionId];
    if (!ended) return;
    let info: SessionInfo;
    try {
      info = await openSession(ended.host_id);
    } catch (error) {
      console.error("Failed to connect:", error);
      showConnectFailure(error);
      return;
    }
    set((s) => {
      const tabId = tabHolding(s.tabLayouts, sessionId);
      // A pane closed while the new session was being asked for leaves it a tab of its own.
      if (!s.sessions[sessionId] || tabId === undefined) return withNewTab(s, connectedEntry(info));
      const layout = cloneLayout(s.tabLayouts[tabId]);
      replaceLeaf(layout, sessionId, info.id);
      return {
        sessions: { ...without(s.sessions, [sessionId]), [info.id]: connectedEntry(info) },
        connecting: withoutIds(new Set(s.connecting).add(info.id), [sessionId]),
        tabLayouts: { ...s.tabLayouts, [tabId]: layout },
        activeSessionId: info.id,
      };
    });
    // The ended session's handle goes from the backend too.
    await IpcClient.disconnectSsh(sessionId).catch(() => undefined);
    releaseSession(sessionId);
  },

  removeSession: (sessionId) => {
    releaseSession(sessionId);
    set((s) => withoutPane(s, sessionId));
  },

  setActiveSession: (id) => set({ activeSessionId: id }),

  updateStatus: (id, status, error) =>
    set((s) => {
      const change: Partial<Layout> = {};
      const entry = s.sessions[id];
      if (entry) change.sessions = { ...s.sessions, [id]: { ...entry, status, error: error ?? null } };
      if (status === "connected" || status === "disconnected") {
        change.connecting = withoutIds(s.connecting, [id]);
      }
      return change;
    }),

  splitSession: async (sessionId, direction, hostId) => {
    try {
      const info = await openSession(hostId);
      set((s) => {
        const change: Partial<Layout> = {
          sessions: { ...s.sessions, [info.id]: connectedEntry(info) },
          connecting: new Set(s.connecting).add(info.id),
          activeSessionId: info.id,
        };
        const tabId = tabHolding(s.tabLayouts, sessionId);
        if (tabId !== undefined) {
          const copy = cloneLayout(s.tabLayouts[tabId]);
          splitLeaf(copy, sessionId, direction, info.id);
          change.tabLayouts = { ...s.tabLayouts, [tabId]: copy };
        }
        return change;
      });
    } catch (error) {
      console.error("Failed to split session:", error);
      showConnectFailure(error);
    }
  },

  updateNodeSizes: (tabId, nodeId, sizes) =>
    set((s) => {
      const layout = s.tabLayouts[tabId];
      if (!layout) return {};
      const copy = cloneLayout(layout);
      return setNodeSizes(copy, nodeId, sizes) ? { tabLayouts: { ...s.tabLayouts, [tabId]: copy } } : {};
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

  sendInput: (sessionId, text) => void IpcClient.sendTerminalInput(sessionId, utf8Bytes(text)).catch(() => undefined),
  resizeTerminal: (sessionId, cols, rows) =>
    void IpcClient.resizeTerminal(sessionId, cols, rows).catch(() => undefined),

  listRemote: (sessionId, path) => IpcClient.sftpList(sessionId, path),
  downloadRemote: async (sessionId, remote, local) => void (await IpcClient.sftpDownloadFile(sessionId, remote, local)),
  uploadRemote: async (sessionId, local, remote) => void (await IpcClient.sftpUploadFile(sessionId, local, remote)),
  deleteRemote: async (sessionId, entry) =>
    void (await (entry.is_dir
      ? IpcClient.sftpDeleteDir(sessionId, entry.path)
      : IpcClient.sftpDeleteFile(sessionId, entry.path))),
}));
