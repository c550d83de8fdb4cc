// The window's whole layout: the session switcher around the main row, and over everything
// the drawer, the command palette, the host-key dialog, the confirmation box and the notice.
import { ConfirmDialog } from "../components/Dialogs/ConfirmDialog";
import { Notice } from "../components/Dialogs/Notice";
import { Drawer } from "../components/Drawer/Drawer";
import { HostKeyDialog } from "../components/HostKeyDialog";
import { CommandPalette } from "../components/Palette/CommandPalette";
import { MainLayout } from "./MainLayout";
import { SessionSwitcher } from "./SessionSwitcher";
import { useFirstFrameMark } from "./useFirstFrameMark";
import { useGlobalShortcuts } from "./useGlobalShortcuts";
import "./AppShell.css";

export function AppShell() {
  useGlobalShortcuts();
  useFirstFrameMark();
  return (
    <SessionSwitcher>
      <MainLayout />
      <Drawer />
      <CommandPalette />
      <HostKeyDialog />
      <ConfirmDialog />
      <Notice />
    </SessionSwitcher>
  );
}
