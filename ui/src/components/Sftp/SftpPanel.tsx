// The remote file browser of the active session: one folder at a time over its SFTP channel.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { errorText } from "../../ipc/errorText";
import type { SftpEntry } from "../../ipc/types";
import { chooseSaveTarget, chooseUploadFiles } from "../../platform/fileDialogs";
import { useSessionStore } from "../../stores/sessionStore";
import { useUIStore } from "../../stores/uiStore";
import { FileIcon } from "../Tabs/FileIcon";
import { Icon } from "./icons";
import { formatFileSize, formatModified, localFileName, parentPath, remoteChild, sortEntries } from "./sftpPaths";
import "./SftpPanel.css";

interface Menu {
  x: number;
  y: number;
  entry: SftpEntry;
}

export function SftpPanel({ sessionId }: { sessionId: string }) {
  const [currentPath, setCurrentPath] = useState("/");
  const [entries, setEntries] = useState<SftpEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const openDrawer = useUIStore((s) => s.openDrawer);

  // Each listing takes a ticket; only the newest one may change the panel.
  const ticket = useRef(0);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const loadDirectory = useCallback(
    async (path: string) => {
      const mine = ++ticket.current;
      setLoading(true);
      setError(null);
      try {
        const listed = await useSessionStore.getState().listRemote(sessionId, path);
        if (!alive.current || mine !== ticket.current) return;
        setEntries(sortEntries(listed));
        setCurrentPath(path);
      } catch (e) {
        if (!alive.current || mine !== ticket.current) return;
        setError(errorText(e));
      }
      setLoading(false);
    },
    [sessionId],
  );

  useEffect(() => {
    setCurrentPath("/");
    setEntries([]);
    setSelected(null);
    setMenu(null);
    void loadDirectory("/");
  }, [loadDirectory]);

  // Runs one transfer or deletion with the loading mark; a failure shows behind `prefix`.
  async function work(prefix: string, job: () => Promise<void>) {
    try {
      await job();
    } catch (e) {
      if (alive.current) setError(prefix + errorText(e));
    }
    if (alive.current) setLoading(false);
  }

  function onRowClick(entry: SftpEntry) {
    setMenu(null);
    if (entry.is_dir) void loadDirectory(entry.path);
    else setSelected(entry.path);
  }

  function onRowMenu(event: MouseEvent, entry: SftpEntry) {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ x: event.clientX, y: event.clientY, entry });
    setSelected(entry.path);
  }

  function download(entry: SftpEntry) {
    setMenu(null);
    void work("Download failed: ", async () => {
      const target = await chooseSaveTarget(entry.name);
      if (target === null) return;
      setLoading(true);
      await useSessionStore.getState().downloadRemote(sessionId, entry.path, target);
    });
  }

  function remove(entry: SftpEntry) {
    setMenu(null);
    if (!window.confirm(`Are you sure you want to delete ${entry.name}?`)) return;
    setLoading(true);
    void work("Delete failed: ", async () => {
      await useSessionStore.getState().deleteRemote(sessionId, entry);
      await loadDirectory(currentPath);
    });
  }

  function upload() {
    const dir = currentPath;
    void work("Upload failed: ", async () => {
      const files = await chooseUploadFiles();
      if (files === null) return;
      setLoading(true);
      for (const local of files) {
        await useSessionStore.getState().uploadRemote(sessionId, local, remoteChild(dir, localFileName(local)));
      }
      await loadDirectory(dir);
    });
  }

  function edit(entry: SftpEntry) {
    setMenu(null);
    openDrawer("edit-file", { sessionId, filePath: entry.path, fileName: entry.name });
  }

  return (
    <div className="sftp-panel">
      <div className="sftp-header">
        <button
          className="sftp-icon-button"
          title="Up"
          disabled={currentPath === "/"}
          onClick={() => void loadDirectory(parentPath(currentPath))}
        >
          <Icon name="arrowUp" size={14} />
        </button>
        <div className="sftp-path" title={currentPath}>
          <Icon name="home" size={12} />
          <span className="sftp-path-text">{currentPath}</span>
        </div>
        <button className="sftp-icon-button" title="Refresh" onClick={() => void loadDirectory(currentPath)}>
          <Icon name="refresh" size={14} className={loading ? "animate-spin" : ""} />
        </button>
      </div>

      <div className="sftp-listing" onClick={() => setMenu(null)}>
        {error !== null ? (
          <div className="sftp-error">
            <Icon name="alert" size={28} />
            <p className="sftp-error-text">{error}</p>
            <button className="sftp-retry" onClick={() => void loadDirectory(currentPath)}>
              Try Again
            </button>
          </div>
        ) : loading && entries.length === 0 ? (
          <div className="sftp-scanning">
            <Icon name="spinner" size={22} className="animate-spin" />
            <span>Scanning Directory...</span>
          </div>
        ) : (
          <table className="sftp-table">
            <thead>
              <tr>
                <th>Name</th>
                <th>Size</th>
                <th>Modified</th>
              </tr>
            </thead>
            <tbody>
              {entries.map((entry) => (
                <tr
                  key={entry.path}
                  className={selected === entry.path ? "sftp-row selected" : "sftp-row"}
                  onClick={(e) => {
                    e.stopPropagation();
                    onRowClick(entry);
                  }}
                  onContextMenu={(e) => onRowMenu(e, entry)}
                >
                  <td className="sftp-name-cell">
                    <FileIcon name={entry.name} isDir={entry.is_dir} className="sftp-entry-icon" />
                    <span className="sftp-name">{entry.name}</span>
                  </td>
                  <td className="sftp-size">{entry.is_dir ? "---" : formatFileSize(entry.size)}</td>
                  <td className="sftp-modified">{formatModified(entry.modified)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>

      <div className="sftp-footer">
        <span className="sftp-count">{entries.length} Items</span>
        <button className="sftp-upload" onClick={upload}>
          <Icon name="upload" size={13} />
          Upload
        </button>
      </div>

      {menu && (
        <>
          <div
            className="sftp-menu-layer"
            onClick={() => setMenu(null)}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu(null);
            }}
          />
          <div className="sftp-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
            <div className="sftp-menu-title">{menu.entry.name}</div>
            {!menu.entry.is_dir && (
              <button role="menuitem" onClick={() => edit(menu.entry)}>
                <Icon name="edit" size={13} />
                Edit File
              </button>
            )}
            <button role="menuitem" onClick={() => download(menu.entry)}>
              <Icon name="download" size={13} />
              Download
            </button>
            <div className="sftp-menu-separator" />
            <button role="menuitem" className="danger" onClick={() => remove(menu.entry)}>
              <Icon name="trash" size={13} />
              Delete
            </button>
          </div>
        </>
      )}
    </div>
  );
}
