// One host of the tree: status dot, name and address, drag handle and context menu.
import { useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import type { Host } from "../../ipc/types";
import { useHostStore } from "../../stores/hostStore";
import { useSessionStore } from "../../stores/sessionStore";
import { useUIStore } from "../../stores/uiStore";
import { Icon } from "../common/icons";
import { ContextMenu, MenuDivider, MenuHeader, MenuItem } from "./ContextMenu";
import { useDraggable } from "./dragDrop";
import { hostDot } from "./hostStatus";
import { useTreeRow } from "./treeFocus";
import { hostKey, menuUnderRow, rowKeyAction } from "./treeKeys";
import "../common/statusDot.css";

export interface HostRowProps {
  host: Host;
  depth: number;
  onConnect: () => void;
}

/**
 * A host row indented by depth. A click connects unless connected; a double-click opens one
 * further session, or only the one its first click opened.
 */
export function HostRow({ host, depth, onConnect }: HostRowProps) {
  const dot = useSessionStore((s) => hostDot(host.id, s.sessions));
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const drag = useDraggable(host.id);
  const row = useTreeRow(hostKey(host.id));
  // Whether the first click of a double-click has already opened a session.
  const firstClickConnected = useRef(false);

  const edit = () => useUIStore.getState().openDrawer("edit-host", { hostId: host.id });
  const choose = (act: () => void) => () => {
    setMenu(null);
    act();
  };

  return (
    <>
      <div
        className={drag.dragging ? "host-row dragging" : "host-row"}
        data-host-id={host.id}
        style={{ paddingLeft: 28 + 20 * depth, ...drag.style }}
        role="treeitem"
        aria-level={depth + 1}
        {...row}
        onPointerDown={drag.onPointerDown}
        onKeyDown={(e: KeyboardEvent<HTMLDivElement>) => {
          const action = rowKeyAction(e);
          if (!action) return;
          e.preventDefault();
          // Enter does what a single click does.
          if (action === "activate") {
            if (dot !== "connected") onConnect();
          } else setMenu(menuUnderRow(e.currentTarget));
        }}
        onClick={(e: MouseEvent) => {
          e.stopPropagation();
          if (e.detail > 1) return; // the second click of a double-click
          firstClickConnected.current = dot !== "connected";
          if (firstClickConnected.current) onConnect();
        }}
        onDoubleClick={(e: MouseEvent) => {
          e.stopPropagation();
          if (!firstClickConnected.current) onConnect();
          firstClickConnected.current = false;
        }}
        onContextMenu={(e: MouseEvent) => {
          e.preventDefault();
          e.stopPropagation();
          setMenu({ x: e.clientX, y: e.clientY });
        }}
      >
        <span className={`status-dot ${dot}`} data-status={dot} />
        <Icon name="server" size={14} className="host-icon" />
        <span className="host-text">
          <span className="host-name">{host.name}</span>
          <span className="host-address">
            {host.username}@{host.hostname}:{host.port}
          </span>
        </span>
        <button
          type="button"
          className="row-action"
          title="Edit"
          tabIndex={-1}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            edit();
          }}
          onDoubleClick={(e) => e.stopPropagation()}
        >
          <Icon name="edit" size={13} />
        </button>
      </div>
      {menu && (
        <ContextMenu x={menu.x} y={menu.y} onClose={() => setMenu(null)}>
          <MenuHeader>Host Options</MenuHeader>
          <MenuItem label="Connect" icon={<Icon name="plug" size={13} />} onSelect={choose(onConnect)} />
          <MenuItem label="Edit Host" icon={<Icon name="edit" size={13} />} onSelect={choose(edit)} />
          <MenuDivider />
          <MenuItem
            label="Delete Host"
            danger
            icon={<Icon name="trash" size={13} />}
            onSelect={choose(() => void useHostStore.getState().deleteHost(host.id).catch(logFailure("delete host")))}
          />
        </ContextMenu>
      )}
    </>
  );
}

/** A console line for a tree action that failed; the tree stays as it was. */
export function logFailure(what: string) {
  return (error: unknown) => console.error(`Failed to ${what}:`, error);
}
