import { beforeEach, describe, expect, it } from "vitest";
// Installed before the store module creates its instance.
import { scheme } from "../support/mediaQuery";
import { createUIStore } from "../../../src/stores/uiStore";

const isLight = () => document.documentElement.classList.contains("light");

beforeEach(() => {
  localStorage.clear();
  scheme.dark = true;
  document.documentElement.classList.remove("light");
});

describe("theme", () => {
  it("starts from the stored word, applied before the store is answered", () => {
    const cases: [string | null, string, boolean][] = [
      [null, "system", false],
      ["light", "light", true],
      ["dark", "dark", false],
      ["sepia", "sepia", false], // kept, treated as dark
    ];
    for (const [stored, theme, light] of cases) {
      localStorage.clear();
      if (stored !== null) localStorage.setItem("theme", stored);
      document.documentElement.classList.toggle("light", !light);
      const store = createUIStore();
      expect(store.getState().theme).toBe(theme);
      expect(isLight()).toBe(light);
    }
  });

  it("follows the system while 'system' is chosen, and stops after 'dark'", () => {
    const store = createUIStore();
    scheme.set(false);
    expect(isLight()).toBe(true);
    scheme.set(true);
    expect(isLight()).toBe(false);
    store.getState().setTheme("dark");
    scheme.set(false);
    expect(isLight()).toBe(false);
    expect(scheme.listenerCount()).toBe(0);
  });

  it("keeps one system listener however often the theme is set", () => {
    const store = createUIStore();
    store.getState().setTheme("system");
    store.getState().setTheme("system");
    expect(scheme.listenerCount()).toBe(1);
  });

  it("stores the chosen word and applies it", () => {
    const store = createUIStore();
    store.getState().setTheme("light");
    expect(localStorage.getItem("theme")).toBe("light");
    expect(isLight()).toBe(true);
    expect(createUIStore().getState().theme).toBe("light");
  });
});

type Panels = [sftp: boolean, infra: boolean];
type Step = "toggleSftp" | "toggleInfra" | "openSftp" | "closeSftp" | "openInfra" | "closeInfra";

describe("side panels", () => {
  const cases: [Step[], Panels][] = [
    [["toggleSftp"], [true, false]],
    [
      ["toggleInfra", "toggleSftp"],
      [true, false],
    ],
    [
      ["toggleSftp", "toggleInfra"],
      [false, true],
    ],
    [
      ["openInfra", "openSftp"],
      [true, false],
    ],
    [
      ["openSftp", "openInfra"],
      [false, true],
    ],
    [
      ["openInfra", "closeSftp"],
      [false, true],
    ],
    [
      ["openSftp", "closeInfra"],
      [true, false],
    ],
    [
      ["toggleSftp", "toggleSftp"],
      [false, false],
    ],
    [
      ["openInfra", "toggleInfra", "toggleInfra"],
      [false, true],
    ],
    [
      ["openSftp", "toggleSftp", "openInfra", "toggleSftp"],
      [true, false],
    ],
  ];
  it.each(cases)("%j leaves %j and never both open", (steps, expected) => {
    const store = createUIStore();
    const s = () => store.getState();
    const run: Record<Step, () => void> = {
      toggleSftp: () => s().toggleSftpPanel(),
      toggleInfra: () => s().toggleInfraPanel(),
      openSftp: () => s().setSftpPanelOpen(true),
      closeSftp: () => s().setSftpPanelOpen(false),
      openInfra: () => s().setInfraPanelOpen(true),
      closeInfra: () => s().setInfraPanelOpen(false),
    };
    for (const step of steps) {
      run[step]();
      expect(s().sftpPanelOpen && s().infraPanelOpen).toBe(false);
    }
    expect([s().sftpPanelOpen, s().infraPanelOpen]).toEqual(expected);
  });
});

describe("drawer", () => {
  it("clears mode and data on close, so the next open without data has null data", () => {
    const store = createUIStore();
    store.getState().openDrawer("edit-host", { hostId: "h1" });
    expect(store.getState()).toMatchObject({ drawerOpen: true, drawerMode: "edit-host", drawerData: { hostId: "h1" } });
    store.getState().closeDrawer();
    expect(store.getState()).toMatchObject({ drawerOpen: false, drawerMode: null, drawerData: null });
    store.getState().openDrawer("add-host");
    expect(store.getState().drawerData).toBeNull();
  });

  it("toggles the sidebar and the palette", () => {
    const store = createUIStore();
    store.getState().toggleSidebar();
    store.getState().togglePalette();
    expect(store.getState()).toMatchObject({ sidebarCollapsed: true, paletteOpen: true });
    store.getState().setSidebarCollapsed(false);
    store.getState().setPaletteOpen(false);
    expect(store.getState()).toMatchObject({ sidebarCollapsed: false, paletteOpen: false });
  });
});
