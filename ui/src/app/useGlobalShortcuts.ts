// The page-wide keys: Command/Control+K toggles the command palette, Escape closes it. They
// are taken before the focused element sees them, so a focused terminal does not keep them.
// Command/Control+N opens the new-host form, except in a terminal (whose shell takes the key)
// and while the drawer is open (whose form or editor it would drop).
import { useEffect } from "react";
import { useUIStore } from "../stores/uiStore";

const withShortcutKey = (event: KeyboardEvent) => (event.metaKey || event.ctrlKey) && !event.altKey && !event.shiftKey;

function inTerminal(event: KeyboardEvent): boolean {
  return event.target instanceof Element && event.target.closest(".xterm") !== null;
}

/** Handles one key press on the window; other keys pass untouched. */
export function handleGlobalKey(event: KeyboardEvent): void {
  const ui = useUIStore.getState();
  if (event.key === "k" && (event.metaKey || event.ctrlKey)) {
    event.preventDefault();
    event.stopPropagation();
    ui.togglePalette();
  } else if (event.key === "n" && withShortcutKey(event) && !inTerminal(event) && ui.drawerMode === null) {
    event.preventDefault();
    event.stopPropagation();
    ui.setPaletteOpen(false);
    ui.openDrawer("add-host");
  } else if (event.key === "Escape") {
    ui.setPaletteOpen(false);
  }
}

/** Installs the page-wide keys while mounted. */
export function useGlobalShortcuts(): void {
  useEffect(() => {
    window.addEventListener("keydown", handleGlobalKey, true);
    return () => window.removeEventListener("keydown", handleGlobalKey, true);
  }, []);
}
