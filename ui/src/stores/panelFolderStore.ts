// The remote folder each session's file panel was left in, so a session's panel opens there
// again after a switch to another tab.
import { create } from "zustand";

export interface PanelFolderState {
  folders: Record<string, string>;
  /** The folder the session's panel last listed; "/" before its first listing. */
  folderOf: (sessionId: string) => string;
  remember: (sessionId: string, path: string) => void;
}

export const usePanelFolderStore = create<PanelFolderState>()((set, get) => ({
  folders: {},
  folderOf: (sessionId) => get().folders[sessionId] ?? "/",
  remember: (sessionId, path) => set((s) => ({ folders: { ...s.folders, [sessionId]: path } })),
}));
