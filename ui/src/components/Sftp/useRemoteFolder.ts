// One session's remote folder as the file panel shows it: the listing, and the transfers and
// deletions that change it. Everything started for a session changes only that session's
// folder: once the panel shows another session (or is gone), late answers are dropped. The
// panel starts at "/" when it appears and whenever its session changes; every failure goes to
// its error view.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../ipc/errorText";
import type { SftpEntry } from "../../ipc/types";
import { chooseSaveTarget, chooseUploadFiles } from "../../platform/fileDialogs";
import { savedFileName, shownName } from "../../model/remoteNames";
import { askConfirmation } from "../../stores/dialogStore";
import { useRemoteFileStore } from "../../stores/remoteFileStore";
import { localFileName, remoteChild, sortEntries } from "./sftpPaths";

export const FOLDER_DOWNLOAD_REFUSED = "Folders cannot be downloaded";

export interface RemoteFolder {
  currentPath: string;
  entries: SftpEntry[];
  loading: boolean;
  error: string | null;
  loadDirectory: (path: string) => Promise<void>;
  download: (entry: SftpEntry) => Promise<void>;
  remove: (entry: SftpEntry) => Promise<void>;
  upload: () => Promise<void>;
}

interface FolderView {
  currentPath: string;
  entries: SftpEntry[];
  loading: boolean;
  error: string | null;
}

const START: FolderView = { currentPath: "/", entries: [], loading: false, error: null };

export function useRemoteFolder(sessionId: string): RemoteFolder {
  const [view, setView] = useState<FolderView>(START);
  // The panel's current session; work started for another one no longer changes the view.
  const owner = useRef({ sessionId, listing: 0 });
  const viewRef = useRef(view);
  viewRef.current = view;

  const update = useCallback((mine: object, change: Partial<FolderView>) => {
    if (owner.current === mine) setView((v) => ({ ...v, ...change }));
  }, []);

  const loadDirectory = useCallback(
    async (path: string) => {
      const mine = owner.current;
      const ticket = ++mine.listing;
      update(mine, { loading: true, error: null });
      let change: Partial<FolderView>;
      try {
        const listed = await useRemoteFileStore.getState().listRemote(mine.sessionId, path);
        change = { entries: sortEntries(listed), currentPath: path, loading: false };
      } catch (e) {
        change = { error: errorText(e), loading: false };
      }
      // Only the newest listing may change the view.
      if (ticket !== mine.listing) return;
      update(mine, change);
    },
    [update],
  );

  useEffect(() => {
    owner.current = { sessionId, listing: 0 };
    setView(START);
    void loadDirectory("/");
    return () => {
      owner.current = { sessionId: "", listing: 0 };
    };
  }, [sessionId, loadDirectory]);

  // A file saved from the editor into the folder shown: its row shows the new size and time.
  useEffect(
    () =>
      useRemoteFileStore.subscribe((state, before) => {
        const saved = state.lastSaved;
        if (!saved || saved === before.lastSaved || saved.sessionId !== owner.current.sessionId) return;
        const shown = viewRef.current;
        // By name first: comparing every entry's path would make each a copy of its own.
        if (shown.entries.some((e) => saved.path.endsWith(e.name) && e.path === saved.path)) {
          void loadDirectory(shown.currentPath);
        }
      }),
    [loadDirectory],
  );

  // Runs one transfer or deletion with the loading mark; a failure is shown behind `prefix`.
  const work = useCallback(
    async (prefix: string, job: (mine: { sessionId: string }) => Promise<void>) => {
      const mine = owner.current;
      try {
        await job(mine);
      } catch (e) {
        update(mine, { error: prefix + errorText(e) });
      }
      update(mine, { loading: false });
    },
    [update],
  );

  const download = useCallback(
    (entry: SftpEntry) =>
      work("Download failed: ", async (mine) => {
        if (entry.is_dir) throw FOLDER_DOWNLOAD_REFUSED;
        const target = await chooseSaveTarget(savedFileName(entry.name));
        if (target === null) return;
        update(mine, { loading: true });
        await useRemoteFileStore.getState().downloadRemote(mine.sessionId, entry.path, target);
      }),
    [work, update],
  );

  const remove = useCallback(
    async (entry: SftpEntry) => {
      const mine = owner.current;
      const folder = viewRef.current.currentPath;
      if (!(await askConfirmation(`Are you sure you want to delete ${shownName(entry.name)}?`, "Delete"))) return;
      if (owner.current !== mine) return;
      await work("Delete failed: ", async () => {
        update(mine, { loading: true });
        await useRemoteFileStore.getState().deleteRemote(mine.sessionId, entry);
        if (owner.current === mine) await loadDirectory(folder);
      });
    },
    [work, update, loadDirectory],
  );

  const upload = useCallback(
    () =>
      work("Upload failed: ", async (mine) => {
        const folder = viewRef.current.currentPath;
        const files = await chooseUploadFiles();
        if (files === null) return;
        update(mine, { loading: true });
        for (const local of files) {
          await useRemoteFileStore
            .getState()
            .uploadRemote(mine.sessionId, local, remoteChild(folder, localFileName(local)));
        }
        if (owner.current === mine) await loadDirectory(folder);
      }),
    [work, update, loadDirectory],
  );

  return { ...view, loadDirectory, download, remove, upload };
}
