// The open sessions, each with the one status its events last reported, and their lifecycle:
// opening, retrying and closing them places and removes their panes in the workspace. A session
// is added before a pane shows it and removed after its pane has gone. Nothing is persisted.
import { create } from "zustand";
import { errorText } from "../ipc/errorText";
import { IpcClient } from "../ipc/IpcClient";
import { connectWithEvents, releaseSession } from "../ipc/sessionEvents";
import type { SessionInfo, SessionStatus } from "../ipc/types";
import { utf8Bytes } from "../ipc/utf8";
import type { SplitDirection } from "../model/paneLayout";
import { biometricGate } from "./biometricGate";
import { useDialogStore } from "./dialogStore";
import { sessionsOfTab, tabHolding, useWorkspaceStore } from "./workspaceStore";

export interface SessionEntry extends SessionInfo {
  /** The last error a status update carried. */
  error: string | null;
  is_shared?: boolean;
  share_code?: string;
  share_role?: "guest";
}

export interface SessionState {
  sessions: Record<string, SessionEntry>;

  connect: (hostId: string) => Promise<string>;
  joinSharedSession: (code: string) => string;
  disconnect: (tabId: string) => Promise<void>;
  closePane: (sessionId: string) => Promise<void>;
  /** Connects the host of a session that ended again; the new session takes the old one's pane. */
  removeSession: (sessionId: string) => void;
  updateStatus: (id: string, status: SessionStatus, error?: string | null) => void;
  splitSession: (sessionId: string, direction: SplitDirection, hostId: string) => Promise<void>;
  /** Types the text into the session's shell as UTF-8; not awaited, failures ignored. */
  sendInput: (sessionId: string, text: string) => void;
  /** Tells the session its terminal's grid size; not awaited, failures ignored. */
  resizeTerminal: (sessionId: string, cols: number, rows: number) => void;
}

/** A session that has not yet reported "connected" or "disconnected" since it last started. */
export function isConnecting(entry: SessionEntry | undefined): boolean {
  return entry?.status === "connecting";
}

function without<T>(record: Record<string, T>, ids: readonly string[]): Record<string, T> {
  const copy = { ...record };
  for (const id of ids) delete copy[id];
  return copy;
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

const workspace = () => useWorkspaceStore.getState();

export const useSessionStore = create<SessionState>()((set, get) => {
  const add = (entry: SessionEntry) => set((s) => ({ sessions: { ...s.sessions, [entry.id]: entry } }));
  const drop = (ids: readonly string[]) => set((s) => ({ sessions: without(s.sessions, ids) }));
  const addInNewTab = (entry: SessionEntry) => {
    add(entry);
    workspace().openTab(entry.id);
  };

  return {
    sessions: {},

    connect: async (hostId) => {
      try {
        const info = await openSession(hostId);
        addInNewTab(connectedEntry(info));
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
      if (get().sessions[id] && tabHolding(workspace().tabLayouts, id) !== undefined) {
        workspace().setActiveSession(id);
        return id;
      }
      addInNewTab({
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
      });
      return id;
    },

    disconnect: async (tabId) => {
      const ids = sessionsOfTab(workspace().tabLayouts, tabId);
      for (const id of ids) {
        await IpcClient.disconnectSsh(id).catch(() => undefined);
      }
      for (const id of ids) releaseSession(id);
      workspace().closeTab(tabId, ids);
      drop(ids);
    },

    closePane: async (sessionId) => {
      await IpcClient.disconnectSsh(sessionId).catch(() => undefined);
      get().removeSession(sessionId);
    },

    removeSession: (sessionId) => {
      releaseSession(sessionId);
      workspace().removePane(sessionId);
      drop([sessionId]);
    },

    updateStatus: (id, status, error) =>
      set((s) => {
        const entry = s.sessions[id];
        return entry ? { sessions: { ...s.sessions, [id]: { ...entry, status, error: error ?? null } } } : {};
      }),

    splitSession: async (sessionId, direction, hostId) => {
      try {
        const info = await openSession(hostId);
        add(connectedEntry(info));
        workspace().splitPane(sessionId, direction, info.id);
      } catch (error) {
        console.error("Failed to split session:", error);
        showConnectFailure(error);
      }
    },

    sendInput: (sessionId, text) => void IpcClient.sendTerminalInput(sessionId, utf8Bytes(text)).catch(() => undefined),
    resizeTerminal: (sessionId, cols, rows) =>
      void IpcClient.resizeTerminal(sessionId, cols, rows).catch(() => undefined),
  };
});
