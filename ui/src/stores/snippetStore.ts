// The user's command snippets: kept in local storage per user (the guest's under the plain
// key), merged with the cloud by the full sync.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { pullSync, pushSync, type TokenGetter } from "../api/cloudSync";
import { deleteInCloud } from "../sync/immediateDelete";
import { mergeSnippets } from "../sync/snippetMerge";
import type { Snippet } from "../ipc/types";
import { newSnippetId } from "../model/ids";
import { requestSync } from "../sync/syncRequests";
import { useCurrentUser } from "./currentUser";

export const SNIPPETS_STORAGE_KEY = "tarvix-snippets-storage";

/** The local-storage key of a user's snippets; the guest (null) keeps the plain key. */
export function snippetStorageKey(userId: string | null): string {
  return userId ? `${SNIPPETS_STORAGE_KEY}:${userId}` : SNIPPETS_STORAGE_KEY;
}

export interface SnippetState {
  snippets: Snippet[];
  deletedSnippets: Snippet[];

  setSnippets: (list: Snippet[]) => void;
  addSnippet: (name: string, command: string, tags?: string[]) => void;
  updateSnippet: (id: string, name: string, command: string, tags?: string[]) => void;
  deleteSnippet: (id: string) => Promise<void>;
  /** Merges the cloud's snippets into both lists; answers the snippets to push. */
  mergeCloudSnippets: (cloudList: Snippet[]) => Snippet[];
  syncWithCloud: (userId: string, getToken?: TokenGetter | null) => Promise<void>;
}

type SnippetData = Pick<SnippetState, "snippets" | "deletedSnippets">;

/** Starts the full sync after a snippet change without waiting; the guest's stays local. */
export function schedulePushAfterSnippetChange(): void {
  requestSync().catch((error) => console.error("[Sync] Snippet push error:", error));
}

function listOrEmpty(value: unknown): Snippet[] {
  return Array.isArray(value) ? (value as Snippet[]) : [];
}

export const useSnippetStore = create<SnippetState>()(
  persist(
    (set, get) => ({
      snippets: [],
      deletedSnippets: [],

      setSnippets: (list) => set({ snippets: list }),

      addSnippet: (name, command, tags) => {
        const now = new Date().toISOString();
        const snippet: Snippet = {
          id: newSnippetId(),
          name,
          command,
          tags: tags ?? [],
          created_at: now,
          updated_at: now,
          deleted_at: null,
        };
        set((s) => ({ snippets: [...s.snippets, snippet] }));
        schedulePushAfterSnippetChange();
      },

      updateSnippet: (id, name, command, tags) => {
        const now = new Date().toISOString();
        set((s) => ({
          snippets: s.snippets.map((snippet) =>
            snippet.id === id
              ? { ...snippet, name, command, tags: tags ?? snippet.tags, updated_at: now, deleted_at: null }
              : snippet,
          ),
        }));
        schedulePushAfterSnippetChange();
      },

      deleteSnippet: async (id) => {
        const existing = get().snippets.find((s) => s.id === id);
        if (existing) {
          const now = new Date().toISOString();
          const tombstone: Snippet = { ...existing, updated_at: now, deleted_at: now };
          set((s) => ({
            snippets: s.snippets.filter((snippet) => snippet.id !== id),
            deletedSnippets: [...s.deletedSnippets.filter((t) => t.id !== id), tombstone],
          }));
        }
        const { userId, getToken } = useCurrentUser.getState();
        if (userId) await deleteInCloud(getToken, "snippets", id, "[Sync] Failed immediate snippet delete:");
      },

      mergeCloudSnippets: (cloudList) => {
        const { snippets, deletedSnippets } = get();
        const merged = mergeSnippets(snippets, deletedSnippets, cloudList);
        set({ snippets: merged.snippets, deletedSnippets: merged.deletedSnippets });
        return merged.toPush;
      },

      syncWithCloud: async (_userId, getToken) => {
        try {
          const owner = useCurrentUser.getState().userId;
          const cloud = await pullSync(getToken, { includeKeys: false });
          // Another user's snippets are in the store now: this pull is not theirs to merge.
          if (useCurrentUser.getState().userId !== owner) return;
          const toPush = get().mergeCloudSnippets(listOrEmpty(cloud.snippets));
          if (toPush.length > 0) await pushSync(getToken, { snippets: toPush });
        } catch (error) {
          console.error("[Sync] Snippets D1 sync failed:", error);
        }
      },
    }),
    {
      name: snippetStorageKey(useCurrentUser.getState().userId),
      version: 0,
      storage: createJSONStorage(() => window.localStorage),
      partialize: (s): SnippetData => ({ snippets: s.snippets, deletedSnippets: s.deletedSnippets }),
      merge: (stored, current) => {
        const data = (stored ?? {}) as Partial<SnippetData>;
        return {
          ...current,
          snippets: listOrEmpty(data.snippets),
          deletedSnippets: listOrEmpty(data.deletedSnippets),
        };
      },
    },
  ),
);

/** Shows the snippets of whoever is signed in now, read from that user's storage entry. */
function switchSnippetOwner(userId: string | null): void {
  const stored = useSnippetStore.persist;
  if (!stored) {
    // Memory only: the previous user's snippets must not stay on screen.
    useSnippetStore.setState({ snippets: [], deletedSnippets: [] });
    return;
  }
  stored.setOptions({ name: snippetStorageKey(userId) });
  void stored.rehydrate();
}

useCurrentUser.subscribe((now, before) => {
  if (now.userId !== before.userId) switchSnippetOwner(now.userId);
});
