// The remote file browser of the active session: one folder at a time over its SFTP channel.
import { useCallback, useEffect, useState, type MouseEvent } from "react";
import type { SftpEntry } from "../../ipc/types";
import { shownName } from "../../model/remoteNames";
import { useUIStore } from "../../stores/uiStore";
import { Icon } from "../common/icons";
import { FileList } from "./FileList";
import { parentPath } from "./sftpPaths";
import { useRemoteFolder } from "./useRemoteFolder";
import "./SftpPanel.css";

interface Menu {
  x: number;
  y: number;
  entry: SftpEntry;
}

export function SftpPanel({ sessionId }: { sessionId: string }) {
  const folder = useRemoteFolder(sessionId);
  const { currentPath, entries, loading, error, loadDirectory } = folder;
  const [selected, setSelected] = useState<string | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const openDrawer = useUIStore((s) => s.openDrawer);

  useEffect(() => {
    setSelected(null);
    setMenu(null);
  }, [sessionId]);

  const onRowClick = useCallback(
    (entry: SftpEntry) => {
      setMenu(null);
      if (entry.is_dir) void loadDirectory(entry.path);
      else setSelected(entry.path);
    },
    [loadDirectory],
  );

  const onRowMenu = useCallback((event: MouseEvent, entry: SftpEntry) => {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ x: event.clientX, y: event.clientY, entry });
    setSelected(entry.path);
  }, []);

  function download(entry: SftpEntry) {
    setMenu(null);
    void folder.download(entry);
  }

  function remove(entry: SftpEntry) {
    setMenu(null);
    void folder.remove(entry);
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
        <div className="sftp-path" title={shownName(currentPath)}>
          <Icon name="home" size={12} />
          <span className="sftp-path-text">{shownName(currentPath)}</span>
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
          // A new folder starts at its top; a reload of the same one keeps the place.
          <FileList
            key={currentPath}
            entries={entries}
            selected={selected}
            onRowClick={onRowClick}
            onRowMenu={onRowMenu}
          />
        )}
      </div>

      <div className="sftp-footer">
        <span className="sftp-count">{entries.length} Items</span>
        <button className="sftp-upload" onClick={() => void folder.upload()}>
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
            <div className="sftp-menu-title">{shownName(menu.entry.name)}</div>
            {!menu.entry.is_dir && (
              <button role="menuitem" onClick={() => edit(menu.entry)}>
                <Icon name="edit" size={13} />
                Edit File
              </button>
            )}
            {!menu.entry.is_dir && (
              <button role="menuitem" onClick={() => download(menu.entry)}>
                <Icon name="download" size={13} />
                Download
              </button>
            )}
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
