// The listing of one remote folder, drawn a window of rows at a time.
import { memo, type MouseEvent } from "react";
import type { SftpEntry } from "../../ipc/types";
import { shownName } from "../../model/remoteNames";
import { FileIcon } from "../Tabs/FileIcon";
import { WindowedList } from "../common/WindowedList";
import { formatFileSize, formatModified } from "./sftpPaths";

export const FILE_ROW_HEIGHT = 26;
const OVERSCAN_ROWS = 8;

interface FileListProps {
  entries: readonly SftpEntry[];
  selected: string | null;
  onRowClick: (entry: SftpEntry) => void;
  onRowMenu: (event: MouseEvent, entry: SftpEntry) => void;
}

export function FileList({ entries, selected, onRowClick, onRowMenu }: FileListProps) {
  return (
    <WindowedList
      className="sftp-table"
      role="table"
      rowsClassName="sftp-rows"
      rowsRole="rowgroup"
      head={
        <div className="sftp-head" role="row">
          <span role="columnheader">Name</span>
          <span role="columnheader">Size</span>
          <span role="columnheader">Modified</span>
        </div>
      }
      items={entries}
      rowHeight={FILE_ROW_HEIGHT}
      overscan={OVERSCAN_ROWS}
      renderRow={(entry, _index, top) => (
        <FileRow
          entry={entry}
          top={top}
          selected={selected === entry.path}
          onRowClick={onRowClick}
          onRowMenu={onRowMenu}
        />
      )}
    />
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
