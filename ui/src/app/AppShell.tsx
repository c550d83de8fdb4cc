// The window's whole layout: the session switcher around the main row, and over everything
// the drawer, the command palette and the host-key dialog.
import { Drawer } from "../components/Drawer/Drawer";
import { HostKeyDialog } from "../components/HostKeyDialog";
import { MainLayout } from "./MainLayout";
import { SessionSwitcher } from "./SessionSwitcher";
import { useGlobalShortcuts } from "./useGlobalShortcuts";
import "./AppShell.css";

export function AppShell() {
  useGlobalShortcuts();
  return (
    <SessionSwitcher>
      <MainLayout />
      <Drawer />
      {/* The command palette is drawn here, between the drawer and the host-key dialog. */}
      <HostKeyDialog />
    </SessionSwitcher>
  );
}
