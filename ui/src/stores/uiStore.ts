// The window chrome's state: theme, sidebar, drawer, palette and the two side panels.
import { create } from "zustand";
import { shownName } from "../model/remoteNames";
import { applyTheme, storedTheme, THEME_STORAGE_KEY, watchSystemTheme } from "../platform/theme";

export type DrawerMode =
  | "add-host"
  | "edit-host"
  | "add-group"
  | "edit-group"
  | "user-profile"
  | "auth"
  | "join-session"
  | "snippets"
  | "about"
  | "edit-file"
  | "keys";

export type DrawerData = Record<string, unknown>;

export interface UIState {
  theme: string;
  sidebarCollapsed: boolean;
  drawerOpen: boolean;
  drawerMode: string | null;
  drawerData: DrawerData | null;
  paletteOpen: boolean;
  sftpPanelOpen: boolean;
  infraPanelOpen: boolean;

  setTheme: (theme: string) => void;
  toggleSidebar: () => void;
  setSidebarCollapsed: (collapsed: boolean) => void;
  openDrawer: (mode: string, data?: DrawerData | null) => void;
  closeDrawer: () => void;
  togglePalette: () => void;
  setPaletteOpen: (open: boolean) => void;
  toggleSftpPanel: () => void;
  setSftpPanelOpen: (open: boolean) => void;
  toggleInfraPanel: () => void;
  setInfraPanelOpen: (open: boolean) => void;
}

function armTheme(theme: string): void {
  applyTheme(theme);
  watchSystemTheme(theme === "system", () => applyTheme("system"));
}

/** Creates the store; the stored theme is applied (and watched) before it is answered. */
export function createUIStore() {
  const initialTheme = storedTheme();
  armTheme(initialTheme);
  return create<UIState>()((set) => ({
    theme: initialTheme,
    sidebarCollapsed: false,
    drawerOpen: false,
    drawerMode: null,
    drawerData: null,
    paletteOpen: false,
    sftpPanelOpen: false,
    infraPanelOpen: false,

    setTheme: (theme) => {
      try {
        window.localStorage.setItem(THEME_STORAGE_KEY, theme);
      } catch {
        // Storage may be unavailable; the theme still applies to this page.
      }
      set({ theme });
      armTheme(theme);
    },
    toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
    setSidebarCollapsed: (collapsed) => set({ sidebarCollapsed: collapsed }),
    openDrawer: (mode, data) => set({ drawerOpen: true, drawerMode: mode, drawerData: data ?? null }),
    closeDrawer: () => set({ drawerOpen: false, drawerMode: null, drawerData: null }),
    togglePalette: () => set((s) => ({ paletteOpen: !s.paletteOpen })),
    setPaletteOpen: (open) => set({ paletteOpen: open }),
    toggleSftpPanel: () => set((s) => ({ sftpPanelOpen: !s.sftpPanelOpen, infraPanelOpen: false })),
    setSftpPanelOpen: (open) => set((s) => ({ sftpPanelOpen: open, infraPanelOpen: open ? false : s.infraPanelOpen })),
    toggleInfraPanel: () => set((s) => ({ infraPanelOpen: !s.infraPanelOpen, sftpPanelOpen: false })),
    setInfraPanelOpen: (open) => set((s) => ({ infraPanelOpen: open, sftpPanelOpen: open ? false : s.sftpPanelOpen })),
  }));
}

export const useUIStore = createUIStore();

/** The drawer's heading for a mode and its data; empty for an unknown mode. */
export function drawerTitle(mode: string | null, data: DrawerData | null): string {
  switch (mode) {
    case "add-host":
      return "Add Host";
    case "edit-host":
      return "Edit Host";
    case "add-group":
      return "New Group";
    case "edit-group":
      return "Edit Group";
    case "user-profile":
      return "My Account";
    case "auth":
      return "Sign In";
    case "join-session":
      return "Live Pair Debugging";
    case "snippets":
      return "Snippets";
    case "about":
      return "About Tarvix";
    case "keys":
      return "SSH Key Vault";
    case "edit-file": {
      const filePath = typeof data?.filePath === "string" ? data.filePath : "";
      return filePath ? `Edit ${shownName(filePath.split("/").pop() ?? "")}` : "Edit File";
    }
    default:
      return "";
  }
}
