// Remote text files of a session, read and written whole over its SFTP channel. The reads and
// writes of one file take turns: a save waits for the one before it, a load for both.
import { create } from "zustand";
import { IpcClient } from "../ipc/IpcClient";

/** A file whose new text the server has taken. */
export interface SavedFile {
  sessionId: string;
  path: string;
}

export interface RemoteFileState {
  /** The last file saved; a new object for every save. */
  lastSaved: SavedFile | null;
  /** The file's whole text, once every earlier write of it has ended. */
  readFile: (sessionId: string, path: string) => Promise<string>;
  /** Writes the whole text after every earlier write of the file has ended; fails as the backend does. */
  writeFile: (sessionId: string, path: string, content: string) => Promise<void>;
}

export const useRemoteFileStore = create<RemoteFileState>()((set) => {
  // The last job of each file; it never rejects, so the next one always starts.
  const lastJob = new Map<string, Promise<void>>();

  function inTurn<T>(sessionId: string, path: string, job: () => Promise<T>): Promise<T> {
    const key = JSON.stringify([sessionId, path]);
    const run = (lastJob.get(key) ?? Promise.resolve()).then(job);
    const done = run.then(
      () => undefined,
      () => undefined,
    );
    lastJob.set(key, done);
    void done.then(() => {
      if (lastJob.get(key) === done) lastJob.delete(key);
    });
    return run;
  }

  return {
    lastSaved: null,
    readFile: (sessionId, path) => inTurn(sessionId, path, () => IpcClient.sftpReadFile(sessionId, path)),
    writeFile: (sessionId, path, content) =>
      inTurn(sessionId, path, async () => {
        await IpcClient.sftpWriteFile(sessionId, path, content);
        set({ lastSaved: { sessionId, path } });
      }),
  };
});
