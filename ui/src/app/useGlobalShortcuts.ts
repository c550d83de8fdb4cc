// The page-wide keys: Command/Control+K toggles the command palette, Escape closes it. They
// are taken before the focused element sees them, so a focused terminal does not keep them.
import { useEffect } from "react";
import { useUIStore } from "../stores/uiStore";

/** Handles one key press on the window; other keys pass untouched. */
export function handleGlobalKey(event: KeyboardEvent): void {
  if (event.key === "k" && (event.metaKey || event.ctrlKey)) {
    event.preventDefault();
    event.stopPropagation();
    useUIStore.getState().togglePalette();
  } else if (event.key === "Escape") {
    useUIStore.getState().setPaletteOpen(false);
  }
}

/** Installs the page-wide keys while mounted. */
export function useGlobalShortcuts(): void {
  useEffect(() => {
    window.addEventListener("keydown", handleGlobalKey, true);
    return () => window.removeEventListener("keydown", handleGlobalKey, true);
  }, []);
}
