// The main row: the sidebar, then the tab strip above the work area.
import { useEffect, useMemo } from "react";
import { AccountSourcesProvider, type AccountSources } from "../components/Sidebar/accountSources";
import { Sidebar } from "../components/Sidebar/Sidebar";
import { TabStrip } from "../components/Tabs/TabStrip";
import { useHostStore } from "../stores/hostStore";
import { useAuthState } from "./authState";
import { useUpdater } from "./useUpdater";
import { WorkArea } from "./WorkArea";

export function MainLayout() {
  const { user } = useAuthState();
  const updater = useUpdater();

  // Before the guest's database is open this first load ends with the backend's error.
  useEffect(() => void useHostStore.getState().loadTree(), []);

  const sources = useMemo<AccountSources>(() => ({ user: user ?? null, updater }), [user, updater]);

  return (
    <AccountSourcesProvider value={sources}>
      <div className="main-layout">
        <Sidebar />
        <div className="main-column">
          <TabStrip />
          <WorkArea />
        </div>
      </div>
    </AccountSourcesProvider>
  );
}
