// The tree of top-level groups inside one drag-and-drop context.
import { useHostStore } from "../../stores/hostStore";
import { Icon } from "../common/icons";
import { DragDropProvider } from "./dragDrop";
import { GroupRow } from "./GroupRow";
import { logFailure } from "./HostRow";
import { TreeKeyboard } from "./treeFocus";

function dropHost(hostId: string, groupId: string): void {
  useHostStore.getState().moveHost(hostId, groupId, 0).catch(logFailure("move host"));
}

/** The top-level groups as rows of depth 0, or "No Connections" when there are none. */
export function HostTree() {
  const tree = useHostStore((s) => s.tree);
  if (tree.length === 0) {
    return (
      <div className="tree-empty">
        <Icon name="server" size={28} />
        <h3>No Connections</h3>
        <p>Create a group to start organizing your hosts.</p>
      </div>
    );
  }
  return (
    <DragDropProvider onDrop={dropHost}>
      <TreeKeyboard>
        {tree.map((node) => (
          <GroupRow key={node.group.id} node={node} depth={0} />
        ))}
      </TreeKeyboard>
    </DragDropProvider>
  );
}
