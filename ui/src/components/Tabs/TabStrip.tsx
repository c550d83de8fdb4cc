// The strip of session tabs over the terminal area, with the two side-panel toggles.
import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { horizontalListSortingStrategy, SortableContext } from "@dnd-kit/sortable";
import { Icon } from "../common/icons";
import { firstSessionOf, layoutContains } from "../../model/paneLayout";
import { useSessionStore } from "../../stores/sessionStore";
import { useUIStore } from "../../stores/uiStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { focusTerminal } from "../Terminal/terminalFocus";
import { SessionTab } from "./SessionTab";
import "./Tabs.css";

export const DRAG_START_DISTANCE_PX = 6;

export function TabStrip() {
  const sessions = useSessionStore((s) => s.sessions);
  const tabs = useWorkspaceStore((s) => s.tabs);
  const tabLayouts = useWorkspaceStore((s) => s.tabLayouts);
  const activeSessionId = useWorkspaceStore((s) => s.activeSessionId);
  const sftpPanelOpen = useUIStore((s) => s.sftpPanelOpen);
  const infraPanelOpen = useUIStore((s) => s.infraPanelOpen);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_START_DISTANCE_PX } }));

  // A tab stands for its first session, or once that pane is closed, for its first pane left.
  const sessionOfTab = (id: string) =>
    sessions[id] ?? (tabLayouts[id] !== undefined ? sessions[firstSessionOf(tabLayouts[id])] : undefined);
  const shown = tabs.filter((id) => sessionOfTab(id) !== undefined);
  if (shown.length === 0) return null;

  const isActiveTab = (id: string) =>
    activeSessionId !== null &&
    (id === activeSessionId || (tabLayouts[id] !== undefined && layoutContains(tabLayouts[id], activeSessionId)));

  // A tab that is already selected gives its active pane the keyboard back; another tab's
  // pane takes it when it becomes active.
  const select = (id: string) => {
    const layout = tabLayouts[id];
    if (activeSessionId !== null && isActiveTab(id)) return focusTerminal(activeSessionId);
    useWorkspaceStore.getState().setActiveSession(layout ? firstSessionOf(layout) || id : id);
  };

  const dropped = ({ active, over }: DragEndEvent) => {
    if (over && active.id !== over.id) useWorkspaceStore.getState().reorderTabs(String(active.id), String(over.id));
  };

  const active = activeSessionId !== null ? sessions[activeSessionId] : undefined;
  const showToggles = active !== undefined && !active.is_shared;

  return (
    <div className="tab-strip">
      <div className="tab-strip__tabs">
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={dropped}>
          <SortableContext items={shown} strategy={horizontalListSortingStrategy}>
            {shown.map((id) => (
              <SessionTab
                key={id}
                tabId={id}
                session={sessionOfTab(id)!}
                isActive={isActiveTab(id)}
                onSelect={() => select(id)}
                onClose={() => void useSessionStore.getState().disconnect(id)}
              />
            ))}
          </SortableContext>
        </DndContext>
      </div>
      {showToggles && (
        <div className="tab-strip__toggles">
          <button
            type="button"
            className={`tab-strip__toggle${infraPanelOpen ? " tab-strip__toggle--infra-on" : ""}`}
            title="Toggle Infrastructure Explorer"
            onClick={() => useUIStore.getState().toggleInfraPanel()}
          >
            <Icon name="shield" size={13} />
            Explorer
          </button>
          <button
            type="button"
            className={`tab-strip__toggle${sftpPanelOpen ? " tab-strip__toggle--files-on" : ""}`}
            title="Toggle SFTP Panel"
            onClick={() => useUIStore.getState().toggleSftpPanel()}
          >
            <Icon name="folderOpen" size={13} />
            Files
          </button>
        </div>
      )}
    </div>
  );
}
