// The strip's tabs, sortable by dragging. A script of its own with the drag-and-drop library:
// no tab is open when the window starts.
import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { horizontalListSortingStrategy, SortableContext } from "@dnd-kit/sortable";
import type { SessionEntry } from "../../stores/sessionStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { SessionTab } from "./SessionTab";

export const DRAG_START_DISTANCE_PX = 6;

export interface SortableTabsProps {
  tabs: string[];
  sessionOf: (tabId: string) => SessionEntry;
  isActive: (tabId: string) => boolean;
  onSelect: (tabId: string) => void;
  onClose: (tabId: string) => void;
}

export function SortableTabs({ tabs, sessionOf, isActive, onSelect, onClose }: SortableTabsProps) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_START_DISTANCE_PX } }));
  const dropped = ({ active, over }: DragEndEvent) => {
    if (over && active.id !== over.id) useWorkspaceStore.getState().reorderTabs(String(active.id), String(over.id));
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={dropped}>
      <SortableContext items={tabs} strategy={horizontalListSortingStrategy}>
        {tabs.map((id) => (
          <SessionTab
            key={id}
            tabId={id}
            session={sessionOf(id)}
            isActive={isActive(id)}
            onSelect={() => onSelect(id)}
            onClose={() => onClose(id)}
          />
        ))}
      </SortableContext>
    </DndContext>
  );
}
