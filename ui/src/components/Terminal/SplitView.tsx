// A split: its children in a row ("vertical") or a column ("horizontal"), with draggable dividers.
import { Fragment, useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";
import type { SplitNode } from "../../model/paneLayout";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { LayoutNodeView } from "./LayoutNodeView";
import { resizePair } from "./resizePair";
import "./Terminal.css";

const DRAG_LAYER_Z = "999999";

/** Switches pointer events of every terminal element off (or back on). */
function setTerminalPointers(on: boolean): void {
  document.querySelectorAll<HTMLElement>(".xterm").forEach((el) => {
    el.style.pointerEvents = on ? "" : "none";
  });
}

export function SplitView({ tabId, node }: { tabId: string; node: SplitNode }) {
  const boxRef = useRef<HTMLDivElement>(null);
  // Ends the drag under way, if any: also when the split goes away during it.
  const endDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => endDrag.current?.(), []);
  const row = node.direction === "vertical";
  const count = node.children.length;
  const sizes = node.sizes?.length === count ? node.sizes : node.children.map(() => 100 / count);
  const cursor = row ? "col-resize" : "row-resize";

  const startDrag = (i: number, e: ReactPointerEvent) => {
    const box = boxRef.current;
    if (!box) return;
    e.preventDefault();
    const rect = box.getBoundingClientRect();
    const extent = row ? rect.width : rect.height;
    const start = row ? e.clientX : e.clientY;
    const atPress = [...sizes];
    const layer = document.createElement("div");
    layer.className = "split-drag-layer";
    Object.assign(layer.style, { position: "fixed", inset: "0", zIndex: DRAG_LAYER_Z, cursor });
    document.body.appendChild(layer);
    setTerminalPointers(false);
    const move = (ev: PointerEvent) => {
      if (extent <= 0) return;
      const delta = (((row ? ev.clientX : ev.clientY) - start) / extent) * 100;
      useWorkspaceStore.getState().updateNodeSizes(tabId, node.id, resizePair(atPress, i, delta));
    };
    // Released, or taken away from the page (pointercancel): the drag ends either way.
    const end = () => {
      endDrag.current = null;
      layer.remove();
      setTerminalPointers(true);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
    };
    endDrag.current?.();
    endDrag.current = end;
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
  };

  return (
    <div ref={boxRef} className={`split-view split-view--${row ? "row" : "column"}`}>
      {node.children.map((child, i) => (
        <Fragment key={child.id}>
          {i > 0 && (
            <div
              className="split-view__divider"
              style={{ cursor }}
              onPointerDown={(e) => startDrag(i - 1, e)}
              data-testid="split-divider"
            >
              <div className="split-view__line" />
            </div>
          )}
          <div className="split-view__child" style={{ flex: `0 1 ${sizes[i]}%` }}>
            <LayoutNodeView tabId={tabId} node={child} />
          </div>
        </Fragment>
      ))}
    </div>
  );
}
