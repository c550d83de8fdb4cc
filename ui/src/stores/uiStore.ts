// The window chrome's state: theme, sidebar, drawer, palette and the two side panels.
import { create } from "zustand";
import { applyTheme, storedTheme, THEME_STORAGE_KEY, watchSystemTheme } from "../platform/theme";

/** Every drawer mode with the data its panel reads (null: none). The drawer's registry
 *  (components/Drawer/drawerModes.tsx) gives each its title and panel. */
export interface DrawerModes {
  "add-host": { groupId?: string } | null;
  "edit-host": { hostId: string; groupId?: string };
  "add-group": null;
  "edit-group": { groupId: string };
  "user-profile": null;
  /** "close": the drawer closes once signed in. */
  auth: { authRedirect?: "close" } | null;
  "join-session": null;
  snippets: null;
  about: null;
  "edit-file": { sessionId?: string; filePath?: string; fileName?: string };
  keys: null;
}

export type DrawerMode = keyof DrawerModes;
export type DrawerData = NonNullable<DrawerModes[DrawerMode]>;

export interface UIState {
  theme: string;
  sidebarCollapsed: boolean;
  drawerOpen: boolean;
  drawerMode: DrawerMode | null;
  drawerData: DrawerData | null;
  paletteOpen: boolean;
  sftpPanelOpen: boolean;
  infraPanelOpen: boolean;

  setTheme: (theme: string) => void;
  toggleSidebar: () => void;
  setSidebarCollapsed: (collapsed: boolean) => void;
  openDrawer: <M extends DrawerMode>(mode: M, data?: DrawerModes[M] | null) => void;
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
