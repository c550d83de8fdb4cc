// The cloud delete sent right after a local deletion; the tombstone of the next full sync
// repeats it, so a failure here is only logged.
import { deleteCloudRecord, type CloudRecordKind, type TokenGetter } from "../api/cloudSync";

/** Deletes the record in the cloud; never fails, a failure is logged after `failureLog`. */
export async function deleteInCloud(
  getToken: TokenGetter | null,
  kind: CloudRecordKind,
  id: string,
  failureLog: string,
): Promise<void> {
  try {
    await deleteCloudRecord(getToken, kind, id);
  } catch (error) {
    console.error(failureLog, error);
  }
}
