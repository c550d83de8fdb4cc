// The panes of one tab: the layout tree draws the slots, and each pane is drawn once into its
// own element, which its slot holds. A pane whose place in the tree changes keeps its terminal.
import { useEffect, useMemo, useState } from "react";
import { createPortal } from "react-dom";
import { sessionsOf } from "../../model/paneLayout";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { LayoutNodeView } from "./LayoutNodeView";
import { PaneHosts, PaneHostsContext } from "./paneHosts";
import { PaneView } from "./PaneView";

export function TabView({ tabId }: { tabId: string }) {
  const layout = useWorkspaceStore((s) => s.tabLayouts[tabId]);
  const [hosts] = useState(() => new PaneHosts());
  const sessionIds = useMemo(() => (layout ? sessionsOf(layout) : []), [layout]);
  useEffect(() => hosts.keepOnly(sessionIds), [hosts, sessionIds]);
  if (!layout) return null;
  return (
    <PaneHostsContext.Provider value={hosts}>
      <LayoutNodeView tabId={tabId} node={layout} />
      {sessionIds.map((id) => createPortal(<PaneView sessionId={id} />, hosts.hostFor(id), id))}
    </PaneHostsContext.Provider>
  );
}
