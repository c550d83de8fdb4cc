// The page-wide keys: Command/Control+K toggles the command palette, Escape closes it.
import { useEffect } from "react";
import { useUIStore } from "../stores/uiStore";

/** Handles one key press on the window; other keys pass untouched. */
export function handleGlobalKey(event: KeyboardEvent): void {
  if (event.key === "k" && (event.metaKey || event.ctrlKey)) {
    event.preventDefault();
    useUIStore.getState().togglePalette();
  } else if (event.key === "Escape") {
    useUIStore.getState().setPaletteOpen(false);
  }
}

/** Installs the page-wide keys while mounted. */
export function useGlobalShortcuts(): void {
  useEffect(() => {
    window.addEventListener("keydown", handleGlobalKey);
    return () => window.removeEventListener("keydown", handleGlobalKey);
  }, []);
}
