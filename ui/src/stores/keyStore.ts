// The page's list of SSH key records; each change is handed to the full sync.
import { create } from "zustand";
import { errorText } from "../ipc/errorText";
import { IpcClient } from "../ipc/IpcClient";
import type { SshKey, SshKeyInput } from "../ipc/types";
import { deleteInCloud } from "../sync/immediateDelete";
import { useCurrentUser } from "./currentUser";
import { requestSync } from "../sync/syncRequests";

export interface KeyState {
  keys: SshKey[];
  loading: boolean;
  error: string | null;

  loadKeys: () => Promise<void>;
  createKey: (input: SshKeyInput) => Promise<SshKey>;
  updateKey: (id: string, input: SshKeyInput) => Promise<void>;
  deleteKey: (id: string) => Promise<void>;
  /** The sync key text, or null when there is none yet. */
  readSyncKey: () => Promise<string | null>;
  /** Makes, stores and answers a new sync key. */
  generateSyncKey: () => Promise<string>;
  /** Stores a sync key the user brought from another machine. */
  setSyncKey: (key: string) => Promise<void>;
}

/** Starts the full sync without waiting; a failure is logged after `what`. */
function startSync(what: string): void {
  requestSync().catch((error) => console.error(`[Sync] pushToCloud error after key ${what}:`, error));
}

export const useKeyStore = create<KeyState>()((set, get) => {
  /** Runs a key command with `loading` on; a failure lands in `error` and is rethrown. */
  async function command<T>(run: () => Promise<T>): Promise<T> {
    set({ loading: true, error: null });
    try {
      return await run();
    } catch (error) {
      set({ error: errorText(error), loading: false });
      throw error;
    }
  }

  return {
    keys: [],
    loading: false,
    error: null,

    loadKeys: async () => {
      set({ loading: true, error: null });
      try {
        const keys = await IpcClient.getSshKeys();
        set({ keys, loading: false });
      } catch (error) {
        set({ error: errorText(error), loading: false });
      }
    },

    createKey: async (input) => {
      const key = await command(() => IpcClient.createSshKey(input));
      set((s) => ({ keys: [key, ...s.keys], loading: false }));
      startSync("creation");
      return key;
    },

    updateKey: async (id, input) => {
      await command(() => IpcClient.updateSshKey(id, input));
      await get().loadKeys();
      startSync("update");
    },

    deleteKey: async (id) => {
      await command(() => IpcClient.deleteSshKey(id));
      set((s) => ({ keys: s.keys.filter((k) => k.id !== id), loading: false }));
      const { userId, getToken } = useCurrentUser.getState();
      if (!userId) return;
      await deleteInCloud(getToken, "ssh_keys", id, "[Sync] Failed immediate cloud delete for SSH key:");
      startSync("deletion");
    },

    readSyncKey: async () => (await IpcClient.getSyncKey()) ?? null,
    generateSyncKey: () => IpcClient.generateSyncKey(),
    setSyncKey: async (key) => void (await IpcClient.setSyncKey(key)),
  };
});
