// The full two-way sync: pulls every cloud record, brings the newer side over in each
// direction (decrypting what arrives, encrypting what leaves through the backend), merges
// the snippets and pushes everything in one request. Never fails; every failure is logged
// and answered as the sync's outcome.
import { pullSync, pushSync, type CloudSyncBundle, type TokenGetter } from "../api/cloudSync";
import { errorText } from "../ipc/errorText";
import { IpcClient } from "../ipc/IpcClient";
import type { CloudSshKeyPayload, Host, LocalData, Snippet } from "../ipc/types";
import { diffByUpdatedAt, indexById } from "./diff";

export const ENCRYPTED_PREFIX = "enc:v1:";

/** What the sync needs of the stores, and the check that it may still go on. */
export interface FullSyncHooks {
  loadTree: () => Promise<void>;
  loadKeys: () => Promise<void>;
  mergeCloudSnippets: (cloudList: Snippet[]) => Snippet[];
  /** False once the signed-in user has changed: the sync must not touch anything further. */
  stillCurrent: () => boolean;
  /** Ends the sync's cloud calls early when the sync is stopped. */
  signal?: AbortSignal;
}

/** How a sync ended: done, stopped by a user switch, or failed with the reason. */
export type SyncOutcome = { kind: "done" } | { kind: "stopped" } | { kind: "failed"; reason: string };

const KEY_SYNC_FAILED = "SSH Key Vault E2EE sync failed:";

/** Ends a sync whose user is no longer the signed-in one. */
export class SyncStopped extends Error {
  constructor() {
    super("the signed-in user changed");
  }
}

interface Counts {
  groupsDown: number;
  groupsUp: number;
  hostsDown: number;
  hostsUp: number;
  keysDown: number;
  keysUp: number;
  snippetsUp: number;
  /** Why the key step failed, when it did; the rest of the sync went on. */
  keyFailure: string | null;
}

function requireList<T>(value: T[] | undefined, name: string): T[] {
  if (!Array.isArray(value)) throw new Error(`Cloud sync answer has no "${name}" list`);
  return value;
}

function isEncrypted(field: string | null | undefined): boolean {
  return typeof field === "string" && field.startsWith(ENCRYPTED_PREFIX);
}

function hostIsSealed(host: Host): boolean {
  return isEncrypted(host.username) && isEncrypted(host.hostname);
}

/** Live local hosts not yet leaving whose cloud copy is not fully sealed: sent again sealed. */
function hostsToReseal(local: LocalData, cloudHosts: Host[], toCloud: Host[]): Host[] {
  const cloud = indexById(cloudHosts);
  const leaving = new Set(toCloud.map((h) => h.id));
  return local.hosts.filter((host) => {
    const theirs = cloud.get(host.id);
    return !host.deleted_at && !leaving.has(host.id) && theirs !== undefined && !hostIsSealed(theirs);
  });
}

/**
 * The pulled groups with every parent before its children, so that each row finds its
 * parent; otherwise in the order they came (a cycle keeps that order too).
 */
export function parentsFirst<G extends { id: string; parent_id: string | null }>(groups: readonly G[]): G[] {
  const byId = indexById(groups);
  const placed = new Set<string>();
  const ordered: G[] = [];
  const place = (group: G, path: Set<string>) => {
    if (placed.has(group.id) || path.has(group.id)) return;
    path.add(group.id);
    const parent = group.parent_id === null ? undefined : byId.get(group.parent_id);
    if (parent) place(parent, path);
    placed.add(group.id);
    ordered.push(group);
  };
  for (const group of byId.values()) place(group, new Set());
  return ordered;
}

/** Imports newer cloud keys and prepares newer local ones; failures end this step only. */
async function syncKeys(
  local: LocalData,
  cloud: CloudSyncBundle,
  checkpoint: () => void,
  counts: Counts,
): Promise<CloudSshKeyPayload[]> {
  try {
    const keys = diffByUpdatedAt(local.ssh_keys, requireList(cloud.ssh_keys, "ssh_keys"));
    for (const payload of keys.toLocal) {
      checkpoint();
      await IpcClient.importSyncedKey(payload);
      counts.keysDown += 1;
    }
    if (keys.toCloud.length === 0) return [];
    checkpoint();
    return await Promise.all(keys.toCloud.map((key) => IpcClient.prepareKeyForSync(key.id)));
  } catch (error) {
    if (error instanceof SyncStopped) throw error;
    console.error(`[Sync] ${KEY_SYNC_FAILED}`, error);
    counts.keyFailure = `${KEY_SYNC_FAILED} ${errorText(error)}`;
    return [];
  }
}

async function runSteps(getToken: TokenGetter | null, hooks: FullSyncHooks, counts: Counts) {
  const checkpoint = () => {
    if (!hooks.stillCurrent()) throw new SyncStopped();
  };
  const { signal } = hooks;
  const syncKey = await IpcClient.getSyncKey();
  let hasKey = typeof syncKey === "string" && syncKey.length > 0;
  checkpoint();
  const cloud = await pullSync(getToken, { includeKeys: true, signal });

  const cloudHosts = requireList(cloud?.hosts, "hosts");
  const hostsEncrypted = cloudHosts.some((h) => isEncrypted(h.username) || isEncrypted(h.hostname));
  const keysEncrypted = (cloud.ssh_keys ?? []).some((k) => !!k.encrypted_key_content);

  if (!hasKey && !hostsEncrypted && !keysEncrypted) {
    checkpoint();
    await IpcClient.generateSyncKey();
    hasKey = true;
  }

  checkpoint();
  const local = await IpcClient.getLocalData();
  const groups = diffByUpdatedAt(local.groups, requireList(cloud.groups, "groups"));
  const hosts = diffByUpdatedAt(local.hosts, cloudHosts);
  // A host this sync pulls is sent back sealed as pulled (the newer copy), never as the
  // older local copy read above.
  const pulling = new Set(hosts.toLocal.map((h) => h.id));
  const reseal = hostsToReseal(local, cloudHosts, hosts.toCloud);
  const resealPulled = new Set(reseal.filter((h) => pulling.has(h.id)).map((h) => h.id));
  hosts.toCloud.push(...reseal.filter((h) => !pulling.has(h.id)));

  if (groups.toLocal.length > 0) {
    checkpoint();
    await IpcClient.upsertLocalGroups(parentsFirst(groups.toLocal));
  }
  counts.groupsDown = groups.toLocal.length;
  counts.groupsUp = groups.toCloud.length;

  let keysToPush: CloudSshKeyPayload[] = [];
  if (hasKey) keysToPush = await syncKeys(local, cloud, checkpoint, counts);
  else console.log("[Sync] Key Vault E2EE sync skipped (Sync key not configured)");
  counts.keysUp = keysToPush.length;

  if (hosts.toLocal.length > 0) {
    if (hostsEncrypted && !hasKey) {
      console.warn("[Sync] Skipping encrypted cloud hosts (Sync Key required on this device)");
    } else {
      checkpoint();
      const decrypted = await IpcClient.decryptSyncedHosts(hosts.toLocal);
      checkpoint();
      await IpcClient.upsertLocalHosts(decrypted);
      counts.hostsDown = decrypted.length;
      hosts.toCloud.push(...decrypted.filter((h) => resealPulled.has(h.id)));
    }
  }

  let hostsToPush: Host[] = [];
  if (hosts.toCloud.length > 0) {
    if (hasKey) {
      checkpoint();
      hostsToPush = await IpcClient.prepareHostsForSync(hosts.toCloud);
    } else {
      console.warn("[Sync] Skipping host push until Sync Key is configured");
    }
  }
  counts.hostsUp = hostsToPush.length;

  checkpoint();
  const snippetsToPush = hooks.mergeCloudSnippets(cloud.snippets ?? []);
  counts.snippetsUp = snippetsToPush.length;

  const parts = [groups.toCloud, hostsToPush, keysToPush, snippetsToPush];
  if (parts.some((part) => part.length > 0)) {
    checkpoint();
    await pushSync(
      getToken,
      { groups: groups.toCloud, hosts: hostsToPush, ssh_keys: keysToPush, snippets: snippetsToPush },
      { signal },
    );
  }

  if (counts.groupsDown > 0 || counts.hostsDown > 0) {
    checkpoint();
    await hooks.loadTree();
  }
  if (counts.keysDown > 0) {
    checkpoint();
    await hooks.loadKeys();
  }
  console.log(
    `[Sync] D1 sync complete — groups(${counts.groupsDown}↓/${counts.groupsUp}↑), ` +
      `hosts(${counts.hostsDown}↓/${counts.hostsUp}↑), keys(${counts.keysDown}↓/${counts.keysUp}↑), ` +
      `snippets(${counts.snippetsUp}↑)`,
  );
}

/** Runs one full sync for the user; resolves with how it ended, whatever happened. */
export async function runFullSync(
  userId: string,
  getToken: TokenGetter | null,
  hooks: FullSyncHooks,
): Promise<SyncOutcome> {
  console.log("[Sync] Starting 2-way Cloudflare D1 sync for user:", userId);
  const counts: Counts = {
    groupsDown: 0,
    groupsUp: 0,
    hostsDown: 0,
    hostsUp: 0,
    keysDown: 0,
    keysUp: 0,
    snippetsUp: 0,
    keyFailure: null,
  };
  try {
    await runSteps(getToken, hooks, counts);
  } catch (error) {
    if (error instanceof SyncStopped) {
      console.warn("[Sync] Sync stopped:", error.message);
      return { kind: "stopped" };
    }
    console.error("[Sync] Cloudflare D1 sync failed:", error);
    return { kind: "failed", reason: errorText(error) };
  }
  return counts.keyFailure === null ? { kind: "done" } : { kind: "failed", reason: counts.keyFailure };
}
