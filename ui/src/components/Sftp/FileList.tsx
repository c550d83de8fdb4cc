// The listing of one remote folder. Every row has the same height, so only the rows in view
// (and a few around them) are drawn: a folder of 200,000 names costs the page what a folder
// of fifty does, beyond the entries themselves.
import { memo, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import type { SftpEntry } from "../../ipc/types";
import { shownName } from "../../model/remoteNames";
import { FileIcon } from "../Tabs/FileIcon";
import { visibleRows } from "../common/visibleRows";
import { formatFileSize, formatModified } from "./sftpPaths";

export const FILE_ROW_HEIGHT = 26;
const OVERSCAN_ROWS = 8;

interface FileListProps {
  entries: readonly SftpEntry[];
  selected: string | null;
  onRowClick: (entry: SftpEntry) => void;
  onRowMenu: (event: MouseEvent, entry: SftpEntry) => void;
}

// The height the rows can be seen in; the window's before the box is laid out.
function viewHeight(box: HTMLElement | null): number {
  return box && box.clientHeight > 0 ? box.clientHeight : window.innerHeight;
}

export function FileList({ entries, selected, onRowClick, onRowMenu }: FileListProps) {
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(() => window.innerHeight);

  useLayoutEffect(() => setHeight(viewHeight(box.current)), []);
  useEffect(() => {
    const measure = () => setHeight(viewHeight(box.current));
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, []);

  // A shorter listing than the place scrolled to: the box has scrolled back by itself.
  useLayoutEffect(() => {
    if (box.current) setScrollTop(box.current.scrollTop);
  }, [entries]);

  const { first, last } = visibleRows({
    scrollTop,
    viewHeight: height,
    rowHeight: FILE_ROW_HEIGHT,
    count: entries.length,
    overscan: OVERSCAN_ROWS,
  });

  return (
    <div className="sftp-table" role="table" ref={box} onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}>
      <div className="sftp-head" role="row">
        <span role="columnheader">Name</span>
        <span role="columnheader">Size</span>
        <span role="columnheader">Modified</span>
      </div>
      <div className="sftp-rows" role="rowgroup" style={{ height: entries.length * FILE_ROW_HEIGHT }}>
        {entries.slice(first, last).map((entry, i) => (
          // Keyed by place, so a scroll rewrites the rows already drawn instead of making new ones.
          <FileRow
            key={first + i}
            entry={entry}
            top={(first + i) * FILE_ROW_HEIGHT}
            selected={selected === entry.path}
            onRowClick={onRowClick}
            onRowMenu={onRowMenu}
          />
        ))}
      </div>
    </div>
  );
}

interface FileRowProps {
  entry: SftpEntry;
  top: number;
  selected: boolean;
  onRowClick: (entry: SftpEntry) => void;
  onRowMenu: (event: MouseEvent, entry: SftpEntry) => void;
}

const FileRow = memo(function FileRow({ entry, top, selected, onRowClick, onRowMenu }: FileRowProps) {
  return (
    <div
      className={selected ? "sftp-row selected" : "sftp-row"}
      role="row"
      aria-selected={selected}
      style={{ top, height: FILE_ROW_HEIGHT }}
      onClick={(e) => {
        e.stopPropagation();
        onRowClick(entry);
      }}
      onContextMenu={(e) => onRowMenu(e, entry)}
    >
      <span className="sftp-name-cell" role="cell">
        <FileIcon name={entry.name} isDir={entry.is_dir} className="sftp-entry-icon" />
        <span className="sftp-name">{shownName(entry.name)}</span>
      </span>
      <span className="sftp-size" role="cell">
        {entry.is_dir ? "---" : formatFileSize(entry.size)}
      </span>
      <span className="sftp-modified" role="cell">
        {formatModified(entry.modified)}
      </span>
    </div>
  );
});
