// The panes of one tab, drawn from its layout tree.
import { useSessionStore } from "../../stores/sessionStore";
import { LayoutNodeView } from "./LayoutNodeView";

export function TabView({ tabId }: { tabId: string }) {
  const layout = useSessionStore((s) => s.tabLayouts[tabId]);
  if (!layout) return null;
  return <LayoutNodeView tabId={tabId} node={layout} />;
}
