// Which user's database the backend has open. Switches happen one at a time, in the order
// they were asked for, so the last one asked is the one in force; and before another
// user's database opens, every running sync has stopped, so no sync writes one user's
// data into another's database.
import { IpcClient } from "../ipc/IpcClient";
import { isInsideShell } from "../platform/isInsideShell";
import { useCurrentUser } from "./currentUser";
import { useHostStore } from "./hostStore";

/** The guest's user id. */
export const GUEST_USER_ID = "local";

let queue: Promise<unknown> = Promise.resolve();

/** Runs `job` once every job handed in before it has ended; answers what it answers. */
export function inTurn<T>(job: () => Promise<T>): Promise<T> {
  const turn = queue.then(job);
  queue = turn.catch(() => undefined);
  return turn;
}

/**
 * Within a turn: makes `userId`'s database the open one, unless it was the last one asked
 * for. Outside the shell nothing is sent.
 */
export async function switchUserDatabase(userId: string): Promise<void> {
  const current = useCurrentUser.getState();
  if (userId === current.databaseUserId) return;
  if (!isInsideShell()) {
    current.setDatabaseUserId(userId);
    return;
  }
  const hosts = useHostStore.getState();
  // No library change may start a sync now; the running ones end before the switch.
  hosts.setUserId(null);
  await hosts.stopSyncs();
  await IpcClient.initializeUserSession(userId);
  // Noted only once open, so a failed switch is tried again next time.
  useCurrentUser.getState().setDatabaseUserId(userId);
}

/** Makes `userId`'s database the open one in a turn of its own. */
export function openUserDatabase(userId: string): Promise<void> {
  return inTurn(() => switchUserDatabase(userId));
}
