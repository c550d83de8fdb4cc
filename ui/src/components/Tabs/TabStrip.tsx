// The strip of session tabs over the terminal area, with the two side-panel toggles. The tabs
// themselves are drawn once their script (with the drag-and-drop library) has loaded.
import { useEffect, useState } from "react";
import { Icon } from "../common/icons";
import { firstSessionOf, layoutContains } from "../../model/paneLayout";
import { useSessionStore } from "../../stores/sessionStore";
import { useUIStore } from "../../stores/uiStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { focusTerminal } from "../Terminal/terminalFocus";
import "./Tabs.css";

type SortableTabsScript = typeof import("./SortableTabs");
let sortableTabs: SortableTabsScript | null = null;

/** Loads the tabs' script (the first call does); `TabStrip` draws tabs from then on. */
export async function loadSortableTabs(): Promise<SortableTabsScript> {
  sortableTabs ??= await import("./SortableTabs");
  return sortableTabs;
}

/** The tabs' script once loaded (by anyone); asked for while `wanted`. */
function useSortableTabs(wanted: boolean): SortableTabsScript | null {
  const [loaded, setScript] = useState(sortableTabs);
  const script = loaded ?? sortableTabs;
  useEffect(() => {
    if (script || !wanted) return;
    let live = true;
    void loadSortableTabs().then((loaded) => live && setScript(loaded));
    return () => {
      live = false;
    };
  }, [script, wanted]);
  return script;
}

export function TabStrip() {
  const sessions = useSessionStore((s) => s.sessions);
  const tabs = useWorkspaceStore((s) => s.tabs);
  const tabLayouts = useWorkspaceStore((s) => s.tabLayouts);
  const activeSessionId = useWorkspaceStore((s) => s.activeSessionId);
  const sftpPanelOpen = useUIStore((s) => s.sftpPanelOpen);
  const infraPanelOpen = useUIStore((s) => s.infraPanelOpen);

  // A tab stands for its first session, or once that pane is closed, for its first pane left.
  const sessionOfTab = (id: string) =>
    sessions[id] ?? (tabLayouts[id] !== undefined ? sessions[firstSessionOf(tabLayouts[id])] : undefined);
  const shown = tabs.filter((id) => sessionOfTab(id) !== undefined);
  const script = useSortableTabs(shown.length > 0);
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

  const active = activeSessionId !== null ? sessions[activeSessionId] : undefined;
  const showToggles = active !== undefined && !active.is_shared;

  return (
    <div className="tab-strip">
      <div className="tab-strip__tabs">
        {script && (
          <script.SortableTabs
            tabs={shown}
            sessionOf={(id) => sessionOfTab(id)!}
            isActive={isActiveTab}
            onSelect={select}
            onClose={(id) => void useSessionStore.getState().disconnect(id)}
          />
        )}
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
