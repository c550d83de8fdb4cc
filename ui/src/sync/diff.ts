// Last writer wins between the local and the cloud copy of a list of records.
import { parseTimestamp } from "./timestamps";

export interface MergeRecord {
  id: string;
  updated_at: string;
}

export interface SyncDiff<L, C> {
  /** Cloud records newer than (or missing from) the local side. */
  toLocal: C[];
  /** Local records newer than (or missing from) the cloud. */
  toCloud: L[];
}

/** Records indexed by id, a later record replacing an earlier one; keys keep first order. */
export function indexById<T extends { id: string }>(list: readonly T[]): Map<string, T> {
  const index = new Map<string, T>();
  for (const record of list) index.set(record.id, record);
  return index;
}

/** Compares by id and updated_at: the newer side moves across, equal times move nothing. */
export function diffByUpdatedAt<L extends MergeRecord, C extends MergeRecord>(
  localList: readonly L[],
  cloudList: readonly C[],
): SyncDiff<L, C> {
  const local = indexById(localList);
  const cloud = indexById(cloudList);
  const result: SyncDiff<L, C> = { toLocal: [], toCloud: [] };
  for (const [id, mine] of local) {
    const theirs = cloud.get(id);
    if (!theirs) {
      result.toCloud.push(mine);
      continue;
    }
    const localTime = parseTimestamp(mine.updated_at);
    const cloudTime = parseTimestamp(theirs.updated_at);
    if (cloudTime > localTime) result.toLocal.push(theirs);
    else if (localTime > cloudTime) result.toCloud.push(mine);
  }
  for (const [id, theirs] of cloud) {
    if (!local.has(id)) result.toLocal.push(theirs);
  }
  return result;
}
