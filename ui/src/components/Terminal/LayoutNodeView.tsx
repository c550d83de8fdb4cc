// A node of a tab's layout: a leaf is a pane's slot, a split is a row or column of nodes.
import type { LayoutNode } from "../../model/paneLayout";
import { PaneSlot } from "./PaneSlot";
import { SplitView } from "./SplitView";

export function LayoutNodeView({ tabId, node }: { tabId: string; node: LayoutNode }) {
  if (node.type === "leaf") return <PaneSlot sessionId={node.sessionId} />;
  return <SplitView tabId={tabId} node={node} />;
}
