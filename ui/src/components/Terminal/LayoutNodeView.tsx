// A node of a tab's layout: a leaf is a pane, a split is a row or column of nodes.
import type { LayoutNode } from "../../model/paneLayout";
import { PaneView } from "./PaneView";
import { SplitView } from "./SplitView";

export function LayoutNodeView({ tabId, node }: { tabId: string; node: LayoutNode }) {
  if (node.type === "leaf") return <PaneView sessionId={node.sessionId} />;
  return <SplitView tabId={tabId} node={node} />;
}
