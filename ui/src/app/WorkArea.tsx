// The work area: the terminal area (one container per tab, or the welcome screen) and at
// most one side panel for the active session.
import { lazy, Suspense } from "react";
import { WelcomeScreen } from "../components/Tabs/WelcomeScreen";
import { layoutContains } from "../model/paneLayout";
import { useSessionStore } from "../stores/sessionStore";
import { useUIStore } from "../stores/uiStore";
import { useWorkspaceStore } from "../stores/workspaceStore";

const TabView = lazy(async () => ({ default: (await import("../components/Terminal/TabView")).TabView }));
// Shown only beside a session, so never on the first screen.
const SftpPanel = lazy(async () => ({ default: (await import("../components/Sftp/SftpPanel")).SftpPanel }));
const InfraExplorer = lazy(async () => ({
  default: (await import("../components/Telemetry/InfraExplorer")).InfraExplorer,
}));

function TerminalArea() {
  const tabs = useWorkspaceStore((s) => s.tabs);
  const tabLayouts = useWorkspaceStore((s) => s.tabLayouts);
  const activeSessionId = useWorkspaceStore((s) => s.activeSessionId);

  const shows = (tabId: string) =>
    activeSessionId !== null &&
    (tabId === activeSessionId ||
      (tabLayouts[tabId] !== undefined && layoutContains(tabLayouts[tabId], activeSessionId)));

  // Hidden containers stay mounted, so their terminals keep contents and connections.
  return (
    <div className="terminal-area">
      {tabs.map((tabId) => (
        <div
          key={tabId}
          className={shows(tabId) ? "tab-container" : "tab-container tab-container--hidden"}
          data-tab-id={tabId}
        >
          <Suspense fallback={null}>
            <TabView tabId={tabId} />
          </Suspense>
        </div>
      ))}
      {activeSessionId === null && <WelcomeScreen />}
    </div>
  );
}

/** The side panel's session: the active one, unless it is missing or a joined shared session. */
function usePanelSession(): string | null {
  const activeSessionId = useWorkspaceStore((s) => s.activeSessionId);
  return useSessionStore((s) => {
    const active = activeSessionId === null ? undefined : s.sessions[activeSessionId];
    return active && !active.is_shared ? active.id : null;
  });
}

function SidePanel() {
  const sessionId = usePanelSession();
  const sftpPanelOpen = useUIStore((s) => s.sftpPanelOpen);
  const infraPanelOpen = useUIStore((s) => s.infraPanelOpen);
  if (sessionId === null) return null;
  if (sftpPanelOpen) {
    return (
      <div className="side-panel">
        <Suspense fallback={null}>
          <SftpPanel sessionId={sessionId} />
        </Suspense>
      </div>
    );
  }
  if (infraPanelOpen) {
    return (
      <Suspense fallback={null}>
        <InfraExplorer sessionId={sessionId} />
      </Suspense>
    );
  }
  return null;
}

export function WorkArea() {
  return (
    <div className="work-area">
      <TerminalArea />
      <SidePanel />
    </div>
  );
}
