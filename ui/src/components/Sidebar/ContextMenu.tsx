// The floating menu of the tree rows, drawn into the document body above everything else.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useFocusTrap } from "../common/useFocusTrap";
import { placeMenu, type Placement } from "./menuPlacement";
import "./ContextMenu.css";

export interface ContextMenuProps {
  x: number;
  y: number;
  onClose: () => void;
  children: ReactNode;
}

/** Up and Down move the focus between a menu's items, round from the last to the first. */
export function moveAmongItems(e: KeyboardEvent<HTMLElement>): void {
  if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
  e.preventDefault();
  const items = [...e.currentTarget.querySelectorAll<HTMLElement>('[role="menuitem"]')];
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next = e.key === "ArrowDown" ? at + 1 : at - 1;
  items[(next + items.length) % items.length]?.focus();
}

/**
 * Shows children at window position (x, y) with the focus on its first item; onClose on an
 * outside press, Escape, scroll or resize, and the focus goes back to the row.
 */
export function ContextMenu({ x, y, onClose, children }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Placement>({ left: x, top: y });
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useFocusTrap(ref, { onEscape: () => closeRef.current() });

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    setPlace(placeMenu(x, y, rect.width, rect.height, window.innerWidth, window.innerHeight));
  }, [x, y]);

  useEffect(() => {
    const close = () => closeRef.current();
    const onPress = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) close();
    };
    document.addEventListener("mousedown", onPress, true);
    window.addEventListener("scroll", close, true);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("resize", close);
    };
  }, []);

  return createPortal(
    <div
      ref={ref}
      className="context-menu"
      role="menu"
      style={{ left: place.left, top: place.top }}
      onKeyDown={moveAmongItems}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      {children}
    </div>,
    document.body,
  );
}

export interface MenuItemProps {
  label: string;
  danger?: boolean;
  icon?: ReactNode;
  onSelect: () => void;
}

/** One item of a context menu. */
export function MenuItem({ label, danger, icon, onSelect }: MenuItemProps) {
  return (
    <button
      type="button"
      role="menuitem"
      className={danger ? "menu-row menu-item danger" : "menu-row menu-item"}
      onClick={onSelect}
    >
      {icon}
      <span>{label}</span>
    </button>
  );
}

/** The menu's small heading. */
export function MenuHeader({ children }: { children: ReactNode }) {
  return <div className="menu-header">{children}</div>;
}

/** A line between groups of items. */
export function MenuDivider() {
  return <div className="menu-divider" role="separator" />;
}
