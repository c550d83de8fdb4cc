// The page's copy of the host library and the owner of the cloud sync: every group and host
// change is a backend command, a tree reload, then (for a signed-in user) a full sync.
import { create } from "zustand";
import type { TokenGetter } from "../api/cloudSync";
import { errorText } from "../ipc/errorText";
import { IpcClient } from "../ipc/IpcClient";
import type { Group, GroupTreeNode, Host, HostInput } from "../ipc/types";
import { deleteInCloud } from "../sync/immediateDelete";
import { answerSyncRequests } from "../sync/syncRequests";
import { createSyncScheduler } from "../sync/syncScheduler";
import { useCurrentUser } from "./currentUser";
import { useKeyStore } from "./keyStore";
import { useSnippetStore } from "./snippetStore";

export { SYNC_INDICATOR_HOLD_MS } from "../sync/syncScheduler";

/** What a save says when its host stands but the credential store refused the password. */
export function passwordNotStored(reason: string): string {
  return `The host was saved, but its password could not be stored: ${reason}`;
}

export interface FoundHost {
  host: Host;
  groupName: string;
}

export interface HostState {
  tree: GroupTreeNode[];
  loading: boolean;
  error: string | null;
  expandedGroups: Set<string>;
  syncing: boolean;
  /** Why the last full sync failed; null once one has succeeded, and for a new user. */
  lastSyncFailure: string | null;

  setUserId: (id: string | null) => void;
  setGetToken: (getter: TokenGetter | null) => void;
  loadTree: () => Promise<void>;
  createGroup: (name: string, parentId: string | null) => Promise<Group>;
  updateGroup: (id: string, name: string) => Promise<void>;
  deleteGroup: (id: string) => Promise<void>;
  moveGroup: (id: string, newParentId: string | null, newIndex: number) => Promise<void>;
  createHost: (data: HostInput) => Promise<Host>;
  updateHost: (id: string, data: HostInput) => Promise<void>;
  deleteHost: (id: string) => Promise<void>;
  moveHost: (id: string, newGroupId: string, newIndex: number) => Promise<void>;
  /** Keeps the host's password in the credential store. */
  storePassword: (hostId: string, password: string) => Promise<void>;
  toggleGroup: (id: string) => void;
  expandAll: () => void;
  findHost: (hostId: string) => FoundHost | null;
  pushToCloud: () => Promise<void>;
  syncWithCloud: (userId: string, getToken?: TokenGetter | null) => Promise<void>;
  /** Stops the running and the waiting sync before their next step; resolves once both have ended. */
  stopSyncs: () => Promise<void>;
}

/** The first host with the id, depth first: a group's own hosts before its children's. */
export function findHostInTree(nodes: readonly GroupTreeNode[], hostId: string): FoundHost | null {
  for (const node of nodes) {
    const host = node.hosts.find((h) => h.id === hostId);
    if (host) return { host, groupName: node.group.name };
    const below = findHostInTree(node.children, hostId);
    if (below) return below;
  }
  return null;
}

function allGroupIds(nodes: readonly GroupTreeNode[], into: Set<string> = new Set()): Set<string> {
  for (const node of nodes) {
    into.add(node.group.id);
    allGroupIds(node.children, into);
  }
  return into;
}

export const useHostStore = create<HostState>()((set, get) => {
  const syncs = createSyncScheduler(
    {
      loadTree: () => get().loadTree(),
      loadKeys: () => useKeyStore.getState().loadKeys(),
      mergeCloudSnippets: (list) => useSnippetStore.getState().mergeCloudSnippets(list),
    },
    (on) => set({ syncing: on }),
    (reason) => set({ lastSyncFailure: reason }),
  );

  /** The command, then the reload, then the sync, each awaited. */
  async function changeThenSync<T>(command: () => Promise<T>): Promise<T> {
    const answer = await command();
    await get().loadTree();
    await get().pushToCloud();
    return answer;
  }

  /** The delete command and reload; for a signed-in user the cloud delete, then the sync. */
  async function deleteThenSync(command: () => Promise<unknown>, kind: "groups" | "hosts", id: string) {
    await command();
    await get().loadTree();
    const { userId, getToken } = useCurrentUser.getState();
    if (!userId) return;
    const what = kind === "groups" ? "group" : "host";
    await deleteInCloud(
      getToken,
      kind,
      id,
      `[Sync] Failed immediate cloud delete for ${what} (tombstone will retry on next sync):`,
    );
    await get().pushToCloud();
  }

  return {
    tree: [],
    loading: false,
    error: null,
    expandedGroups: new Set(),
    syncing: false,
    lastSyncFailure: null,

    setUserId: (id) => {
      syncs.stopOthersThan(id);
      if (id !== useCurrentUser.getState().userId) set({ lastSyncFailure: null });
      useCurrentUser.getState().setUserId(id);
    },
    setGetToken: (getter) => useCurrentUser.getState().setGetToken(getter),

    loadTree: async () => {
      set({ loading: true, error: null });
      try {
        const tree = await IpcClient.getGroupsTree();
        set({ tree, loading: false });
      } catch (error) {
        set({ error: errorText(error), loading: false });
      }
    },

    createGroup: (name, parentId) => changeThenSync(() => IpcClient.createGroup(name, parentId)),
    updateGroup: async (id, name) => void (await changeThenSync(() => IpcClient.updateGroup(id, name))),
    deleteGroup: (id) => deleteThenSync(() => IpcClient.deleteGroup(id), "groups", id),
    moveGroup: async (id, newParentId, newIndex) =>
      void (await changeThenSync(() => IpcClient.moveGroup(id, newParentId, newIndex))),
    createHost: (data) => changeThenSync(() => IpcClient.createHost(data)),
    updateHost: async (id, data) => void (await changeThenSync(() => IpcClient.updateHost(id, data))),
    deleteHost: (id) => deleteThenSync(() => IpcClient.deleteHost(id), "hosts", id),
    moveHost: async (id, newGroupId, newIndex) =>
      void (await changeThenSync(() => IpcClient.moveHost(id, newGroupId, newIndex))),
    storePassword: async (hostId, password) => void (await IpcClient.storeCredential(hostId, password)),

    toggleGroup: (id) =>
      set((s) => {
        const expanded = new Set(s.expandedGroups);
        if (!expanded.delete(id)) expanded.add(id);
        return { expandedGroups: expanded };
      }),
    expandAll: () => set((s) => ({ expandedGroups: allGroupIds(s.tree) })),
    findHost: (hostId) => findHostInTree(get().tree, hostId),

    pushToCloud: async () => {
      const { userId, getToken } = useCurrentUser.getState();
      if (userId) await get().syncWithCloud(userId, getToken);
    },

    syncWithCloud: async (userId, getToken) => {
      const getter = getToken ?? useCurrentUser.getState().getToken ?? null;
      return syncs.request(userId, getter);
    },

    stopSyncs: () => syncs.stopAll(),
  };
});

answerSyncRequests(() => useHostStore.getState().pushToCloud());
