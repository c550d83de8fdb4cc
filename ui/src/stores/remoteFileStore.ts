// The remote files of a session, over its SFTP channel: folders listed, files transferred and
// removed, text files read and written whole. The reads and writes of one text file take turns:
// a save waits for the one before it, a load for both.
import { create } from "zustand";
import { IpcClient } from "../ipc/IpcClient";
import type { SftpEntry } from "../ipc/types";

/** A file whose new text the server has taken. */
export interface SavedFile {
  sessionId: string;
  path: string;
}

export interface RemoteFileState {
  /** The entries of a remote folder. */
  listRemote: (sessionId: string, path: string) => Promise<SftpEntry[]>;
  downloadRemote: (sessionId: string, remote: string, local: string) => Promise<void>;
  uploadRemote: (sessionId: string, local: string, remote: string) => Promise<void>;
  /** Removes a remote file, or a remote folder when `entry.is_dir` is set. */
  deleteRemote: (sessionId: string, entry: Pick<SftpEntry, "path" | "is_dir">) => Promise<void>;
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
    listRemote: (sessionId, path) => IpcClient.sftpList(sessionId, path),
    downloadRemote: async (sessionId, remote, local) =>
      void (await IpcClient.sftpDownloadFile(sessionId, remote, local)),
    uploadRemote: async (sessionId, local, remote) => void (await IpcClient.sftpUploadFile(sessionId, local, remote)),
    deleteRemote: async (sessionId, entry) =>
      void (await (entry.is_dir
        ? IpcClient.sftpDeleteDir(sessionId, entry.path)
        : IpcClient.sftpDeleteFile(sessionId, entry.path))),
    lastSaved: null,
    readFile: (sessionId, path) => inTurn(sessionId, path, () => IpcClient.sftpReadFile(sessionId, path)),
    writeFile: (sessionId, path, content) =>
      inTurn(sessionId, path, async () => {
        await IpcClient.sftpWriteFile(sessionId, path, content);
        set({ lastSaved: { sessionId, path } });
      }),
  };
});
