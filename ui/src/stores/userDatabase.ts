// Which user's database the backend has open. Every opening goes through one queue: the
// calls reach the backend one after another, so the last one sent is the one in force, and
// no sync of the previous user is still running when another database opens.
import { IpcClient } from "../ipc/IpcClient";
import { useHostStore } from "./hostStore";
import { useKeyStore } from "./keyStore";

let queue: Promise<unknown> = Promise.resolve();

/** Opens `userId`'s database ("local": the guest's) once every earlier opening has ended. */
export function openUserDatabase(userId: string): Promise<void> {
  const opening = queue.then(async () => {
    await useHostStore.getState().stopSyncs();
    await IpcClient.initializeUserSession(userId);
  });
  queue = opening.catch(() => undefined);
  return opening;
}

/** After signing out: the guest's database, then its tree and keys. */
export async function openGuestLibrary(): Promise<void> {
  await openUserDatabase("local");
  const hosts = useHostStore.getState();
  hosts.setUserId(null);
  await hosts.loadTree();
  await useKeyStore.getState().loadKeys();
}
