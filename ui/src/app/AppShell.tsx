// The window's whole layout: the session switcher around the main row, and over everything
// the drawer, the command palette, the host-key dialog, the confirmation box and the notice.
// The drawer and the palette, closed at start, are loaded once the first frame is drawn, and
// so are the tab strip's tabs (no tab is open at start); the desktop's fonts are checked then.
import { lazy, Suspense, useEffect } from "react";
import { checkFonts } from "./absentFonts";
import { ConfirmDialog } from "../components/Dialogs/ConfirmDialog";
import { Notice } from "../components/Dialogs/Notice";
import { HostKeyDialog } from "../components/HostKeyDialog";
import { loadSortableTabs } from "../components/Tabs/TabStrip";
import { MainLayout } from "./MainLayout";
import { SessionSwitcher } from "./SessionSwitcher";
import { useFirstFrameDrawn, useFirstFrameMark } from "./useFirstFrameMark";
import { useGlobalShortcuts } from "./useGlobalShortcuts";
import "./AppShell.css";

const Drawer = lazy(async () => ({ default: (await import("../components/Drawer/Drawer")).Drawer }));
const CommandPalette = lazy(async () => ({
  default: (await import("../components/Palette/CommandPalette")).CommandPalette,
}));

export function AppShell() {
  useGlobalShortcuts();
  useFirstFrameMark();
  const firstFrameDrawn = useFirstFrameDrawn();
  useEffect(() => {
    if (!firstFrameDrawn) return;
    checkFonts();
    void loadSortableTabs();
  }, [firstFrameDrawn]);
  return (
    <SessionSwitcher>
      <MainLayout />
      {firstFrameDrawn && (
        <Suspense fallback={null}>
          <Drawer />
          <CommandPalette />
        </Suspense>
      )}
      <HostKeyDialog />
      <ConfirmDialog />
      <Notice />
    </SessionSwitcher>
  );
}
