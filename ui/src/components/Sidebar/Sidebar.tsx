// The left column: mark, sync, the "Create or Join" menu, the host tree, account and status.
import { useRef, useState } from "react";
import logoUrl from "../../assets/tarvix-logo-only.png";
import { useAppInfo } from "../../hooks/useAppInfo";
import { useHostStore } from "../../stores/hostStore";
import { type DrawerMode, type DrawerModes, useUIStore } from "../../stores/uiStore";
import { Icon } from "../common/icons";
import { useFocusTrap } from "../common/useFocusTrap";
import { useSteppedPulse } from "../common/useSteppedPulse";
import { useAccountSources, type SignedInUser } from "./accountSources";
import { moveAmongItems } from "./ContextMenu";
import { HostTree } from "./HostTree";
import "./Sidebar.css";

const MENU_ITEMS: [label: string, mode: DrawerMode][] = [
  ["Add Host", "add-host"],
  ["New Group", "add-group"],
  ["Snippets", "snippets"],
  ["SSH Key Vault", "keys"],
  ["Join Shared Session", "join-session"],
];

const open = <M extends DrawerMode>(mode: M, data?: DrawerModes[M]) => useUIStore.getState().openDrawer(mode, data);
const sync = () =>
  void useHostStore
    .getState()
    .pushToCloud()
    .catch(() => undefined);

const SYNC_TITLE = "Sync with Cloud";
// A cloud answer's body can be a whole page; the title keeps its start.
const SHOWN_REASON_CHARS = 300;

/** The sync button's title: after a failed sync, also that it failed and why. */
export function syncButtonTitle(failure: string | null): string {
  if (failure === null) return SYNC_TITLE;
  const reason = failure.length > SHOWN_REASON_CHARS ? `${failure.slice(0, SHOWN_REASON_CHARS)}…` : failure;
  return `${SYNC_TITLE} — the last sync failed: ${reason}`;
}

/** The column in its expanded or collapsed form, after the UI store's `sidebarCollapsed`. */
export function Sidebar() {
  const collapsed = useUIStore((s) => s.sidebarCollapsed);
  return collapsed ? <CollapsedSidebar /> : <ExpandedSidebar />;
}

function ExpandedSidebar() {
  const syncing = useHostStore((s) => s.syncing);
  const syncFailure = useHostStore((s) => s.lastSyncFailure);
  // Only a first load shows the placeholder: a reload keeps the tree, its open menus and its
  // scroll position on screen.
  const placeholder = useHostStore((s) => s.loading && s.tree.length === 0);
  const [menuOpen, setMenuOpen] = useState(false);

  return (
    <aside className="sidebar">
      <div className="sidebar-header">
        <img src={logoUrl} alt="" width={24} height={24} />
        <span className="product-name">Tarvix</span>
        <span className="spacer" />
        <button
          type="button"
          className={syncing ? "icon-button syncing" : syncFailure !== null ? "icon-button sync-failed" : "icon-button"}
          title={syncButtonTitle(syncFailure)}
          disabled={syncing}
          onClick={sync}
        >
          <Icon name="cloud" size={16} />
        </button>
        <button
          type="button"
          className="icon-button"
          title="Collapse sidebar"
          onClick={() => useUIStore.getState().toggleSidebar()}
        >
          <Icon name="collapse" size={16} />
        </button>
      </div>

      <div className="create-menu">
        <button type="button" className="create-button" onClick={() => setMenuOpen((o) => !o)}>
          <span>Create or Join</span>
          <Icon name="chevronDown" size={14} />
        </button>
        {menuOpen && <CreateList close={() => setMenuOpen(false)} />}
      </div>

      <div className="tree-area">{placeholder ? <TreePlaceholder /> : <HostTree />}</div>

      <AccountFooter />
      <StatusRow syncing={syncing} />
    </aside>
  );
}

/** The open "Create or Join" menu: its first item takes the focus, Escape or a click beside it closes it. */
function CreateList({ close }: { close: () => void }) {
  const list = useRef<HTMLDivElement>(null);
  useFocusTrap(list, { onEscape: close });
  return (
    <>
      <div className="menu-backdrop" onClick={close} />
      <div ref={list} className="create-list" role="menu" onKeyDown={moveAmongItems}>
        {MENU_ITEMS.map(([label, mode]) => (
          <button
            key={mode}
            type="button"
            role="menuitem"
            className={mode === "join-session" ? "menu-row create-item join" : "menu-row create-item"}
            onClick={() => {
              close();
              open(mode);
            }}
          >
            {label}
          </button>
        ))}
      </div>
    </>
  );
}

const PLACEHOLDER_BARS: [width: string, indented: boolean][] = [
  ["75%", false],
  ["50%", true],
  ["66.6%", true],
  ["75%", false],
  ["50%", true],
];

function TreePlaceholder() {
  return (
    <div className="tree-placeholder" aria-busy="true">
      {PLACEHOLDER_BARS.map(([width, indented], i) => (
        <div key={i} className={indented ? "bar indented" : "bar"} style={{ width }} />
      ))}
    </div>
  );
}

function displayName(user: SignedInUser): string {
  return user.fullName || user.primaryEmail || "";
}

function Avatar({ user, size }: { user: SignedInUser | null; size: number }) {
  if (user?.imageUrl) return <img className="avatar" src={user.imageUrl} alt="Avatar" width={size} height={size} />;
  return (
    <span className="avatar avatar-blank" style={{ width: size, height: size }}>
      <Icon name="user" size={size / 2} />
    </span>
  );
}

function AccountFooter() {
  const { user } = useAccountSources();
  return (
    <div className="account-footer">
      {user ? (
        <button type="button" className="account-button" onClick={() => open("user-profile")}>
          <Avatar user={user} size={32} />
          <span className="account-name">{displayName(user)}</span>
          <Icon name="chevronDown" size={14} />
        </button>
      ) : (
        <button
          type="button"
          className="sign-in-button"
          title="Sign In"
          onClick={() => open("auth", { authRedirect: "close" })}
        >
          Sign In
        </button>
      )}
    </div>
  );
}

function StatusRow({ syncing }: { syncing: boolean }) {
  const { updater } = useAccountSources();
  const { version } = useAppInfo();
  const dot = useSteppedPulse<HTMLSpanElement>();
  return (
    <div className="status-row">
      <span className="online-dot" ref={dot} />
      <span>System Online</span>
      {syncing && (
        <span className="syncing-label">
          <Icon name="refresh" size={11} className="spin accent" />
          Syncing
        </span>
      )}
      <span className="spacer" />
      {updater.checking ? (
        <Icon name="spinner" size={11} className="spin" />
      ) : updater.available ? (
        <button
          type="button"
          className="update-button"
          title={`Update to ${updater.version ?? ""}`}
          disabled={updater.downloading}
          onClick={updater.downloadAndInstall}
        >
          {updater.downloading ? (
            <>
              <Icon name="spinner" size={11} className="spin" />
              Updating...
            </>
          ) : (
            `v${updater.version ?? ""}`
          )}
        </button>
      ) : (
        <>
          <button type="button" className="link-button" onClick={() => open("about")}>
            About
          </button>
          {version !== null && (
            <>
              <span className="small-dot" />
              <button type="button" className="link-button" title="Check for updates" onClick={updater.checkForUpdates}>
                v{version}
              </button>
            </>
          )}
        </>
      )}
    </div>
  );
}

function CollapsedSidebar() {
  const syncing = useHostStore((s) => s.syncing);
  const { user, updater } = useAccountSources();
  return (
    <aside className="sidebar collapsed">
      <img src={logoUrl} alt="" width={28} height={28} />
      <button
        type="button"
        className="icon-button"
        title="Expand sidebar"
        onClick={() => useUIStore.getState().toggleSidebar()}
      >
        <Icon name="expand" size={16} />
      </button>
      <span className="spacer" />
      {updater.checking && <Icon name="spinner" size={14} className="spin" />}
      {!updater.checking && updater.available && (
        <button
          type="button"
          className="icon-button accent"
          title={`Update available: ${updater.version ?? ""}`}
          disabled={updater.downloading}
          onClick={updater.downloadAndInstall}
        >
          <Icon name="download" size={16} className={updater.downloading ? "spin" : undefined} />
        </button>
      )}
      {syncing && <Icon name="refresh" size={14} className="spin accent" />}
      <button
        type="button"
        className="account-button compact"
        title={user?.fullName || "Profile"}
        onClick={() => open("user-profile")}
      >
        <Avatar user={user} size={28} />
      </button>
    </aside>
  );
}
