// One group of the tree: its row, its context menu and, when expanded, its children.
import { useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import type { GroupTreeNode } from "../../ipc/types";
import { useHostStore } from "../../stores/hostStore";
import { useSessionStore } from "../../stores/sessionStore";
import { useUIStore } from "../../stores/uiStore";
import { Icon } from "../common/icons";
import { ContextMenu, MenuDivider, MenuHeader, MenuItem } from "./ContextMenu";
import { useDropTarget } from "./dragDrop";
import { HostRow, logFailure } from "./HostRow";
import { useTreeRow } from "./treeFocus";
import { groupKey, menuUnderRow, rowKeyAction } from "./treeKeys";

export interface GroupRowProps {
  node: GroupTreeNode;
  depth: number;
}

/** A group row indented by depth; a click toggles it, a right click or "more" opens its menu. */
export function GroupRow({ node, depth }: GroupRowProps) {
  const id = node.group.id;
  const expanded = useHostStore((s) => s.expandedGroups.has(id));
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const drop = useDropTarget(id);
  const row = useTreeRow(groupKey(id));
  const moreRef = useRef<HTMLButtonElement>(null);
  // The outside press closes an open menu before the click on "more" arrives.
  const openAtPress = useRef(false);

  const choose = (act: () => void) => () => {
    setMenu(null);
    act();
  };
  const connect = (hostId: string) => () =>
    void useSessionStore
      .getState()
      .connect(hostId)
      .catch(() => undefined);

  return (
    <div className="group-block">
      <div
        ref={drop.ref}
        className={drop.isOver ? "group-row drop-over" : "group-row"}
        data-group-id={id}
        style={{ paddingLeft: 12 + 20 * depth }}
        role="treeitem"
        aria-level={depth + 1}
        aria-expanded={expanded}
        {...row}
        onClick={() => useHostStore.getState().toggleGroup(id)}
        onKeyDown={(e: KeyboardEvent<HTMLDivElement>) => {
          const action = rowKeyAction(e);
          if (!action) return;
          e.preventDefault();
          if (action === "activate") useHostStore.getState().toggleGroup(id);
          else setMenu(menuUnderRow(e.currentTarget));
        }}
        onContextMenu={(e: MouseEvent) => {
          e.preventDefault();
          setMenu({ x: e.clientX, y: e.clientY });
        }}
      >
        <Icon name="chevronRight" size={12} className={expanded ? "chevron open" : "chevron"} />
        <Icon name="folder" size={14} className="folder-icon" />
        <span className="group-name">{node.group.name}</span>
        <button
          ref={moreRef}
          type="button"
          className="row-action"
          title="More"
          tabIndex={-1}
          onClick={(e) => {
            e.stopPropagation();
            const r = moreRef.current!.getBoundingClientRect();
            setMenu(openAtPress.current ? null : { x: r.right + 4, y: r.top });
          }}
          onPointerDown={() => (openAtPress.current = menu !== null)}
        >
          <Icon name="more" size={13} />
        </button>
        <span className="group-count">{node.hosts.length + node.children.length}</span>
      </div>
      {menu && (
        <ContextMenu x={menu.x} y={menu.y} onClose={() => setMenu(null)}>
          <MenuHeader>Group Options</MenuHeader>
          <MenuItem
            label="Rename Group"
            icon={<Icon name="edit" size={13} />}
            onSelect={choose(() => useUIStore.getState().openDrawer("edit-group", { groupId: id }))}
          />
          <MenuDivider />
          <MenuItem
            label="Delete Group"
            danger
            icon={<Icon name="trash" size={13} />}
            onSelect={choose(() => void useHostStore.getState().deleteGroup(id).catch(logFailure("delete group")))}
          />
        </ContextMenu>
      )}
      {expanded && (
        <div className="group-children" role="group">
          {node.children.map((child) => (
            <GroupRow key={child.group.id} node={child} depth={depth + 1} />
          ))}
          {node.hosts.map((host) => (
            <HostRow key={host.id} host={host} depth={depth + 1} onConnect={connect(host.id)} />
          ))}
          {node.children.length === 0 && node.hosts.length === 0 && (
            <div className="drop-placeholder" style={{ marginLeft: 28 + 20 * (depth + 1) }}>
              Drop hosts here
            </div>
          )}
        </div>
      )}
    </div>
  );
}
