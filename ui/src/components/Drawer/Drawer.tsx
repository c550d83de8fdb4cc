// The panel that slides in from the right edge and shows one form or panel by drawer mode.
import { useLayoutEffect, useRef } from "react";
import { useUIStore, type DrawerData, type DrawerMode } from "../../stores/uiStore";
import { IconButton } from "../common/IconButton";
import { focusInto, useFocusTrap } from "../common/useFocusTrap";
import { drawerPanel, drawerTitle } from "./drawerModes";
import "./Drawer.css";

/**
 * Shown while a drawer mode is set; a click beside the panel, its close button or Escape closes
 * it, and whatever a form or the editor held unsaved is dropped.
 */
export function Drawer() {
  const mode = useUIStore((s) => s.drawerMode);
  const data = useUIStore((s) => s.drawerData);
  if (!mode) return null;
  return <DrawerPanel mode={mode} data={data} />;
}

function DrawerPanel({ mode, data }: { mode: DrawerMode; data: DrawerData | null }) {
  const close = useUIStore((s) => s.closeDrawer);
  const panel = useRef<HTMLElement>(null);
  // A new mode or new data starts a fresh form: unsaved input is dropped.
  const key = `${mode}:${JSON.stringify(data)}`;
  // The content's first control takes the focus, also when the control that opened new
  // content went with the old one.
  useLayoutEffect(() => {
    const box = panel.current;
    if (box && !box.contains(document.activeElement)) focusInto(box.querySelector(".drawer-content") ?? box);
  }, [key]);
  useFocusTrap(panel, { onEscape: close });
  return (
    <div className="drawer-layer" onClick={close}>
      <aside ref={panel} className="drawer-panel" tabIndex={-1} onClick={(e) => e.stopPropagation()}>
        <header className="drawer-header">
          <h2>{drawerTitle(mode, data)}</h2>
          <IconButton icon="close" className="drawer-close" title="Close" onClick={close} />
        </header>
        <div className="drawer-content" key={key}>
          {drawerPanel(mode, data, close)}
        </div>
      </aside>
    </div>
  );
}
