// The panel that slides in from the right edge and shows one form or panel by drawer mode.
import { lazy, Suspense, useLayoutEffect, useRef } from "react";
import { drawerTitle, useUIStore, type DrawerData } from "../../stores/uiStore";
import { AboutPanel } from "../Account/AboutPanel";
import { JoinSessionForm } from "../Account/JoinSessionForm";
import { AccountPanel } from "../Account/AccountPanel";
import { SignInForm } from "../Account/SignInForm";
import { GroupForm } from "../Forms/GroupForm";
import { HostForm } from "../Forms/HostForm";
import { KeyVault } from "../Keys/KeyVault";
import { SnippetsPanel } from "../Snippets/SnippetsPanel";
import { Icon } from "../common/icons";
import { mayDiscard } from "../common/unsavedChanges";
import { focusInto, useFocusTrap } from "../common/useFocusTrap";
import "./Drawer.css";

// The code editor is a large script of its own, loaded when a file is first opened.
const FileEditor = lazy(async () => ({ default: (await import("../Editor/FileEditor")).FileEditor }));

const text = (data: DrawerData | null, field: string): string | undefined =>
  typeof data?.[field] === "string" ? (data[field] as string) : undefined;

function DrawerContent({ mode, data, close }: { mode: string; data: DrawerData | null; close: () => void }) {
  switch (mode) {
    case "add-host":
    case "edit-host":
      return <HostForm mode={mode} hostId={text(data, "hostId")} groupId={text(data, "groupId")} onComplete={close} />;
    case "add-group":
    case "edit-group":
      return <GroupForm mode={mode} groupId={text(data, "groupId")} onComplete={close} />;
    case "keys":
      return <KeyVault />;
    case "about":
      return <AboutPanel />;
    case "join-session":
      return <JoinSessionForm onComplete={close} />;
    case "snippets":
      return <SnippetsPanel />;
    case "edit-file":
      return (
        <Suspense fallback={null}>
          <FileEditor
            sessionId={text(data, "sessionId") ?? ""}
            filePath={text(data, "filePath") ?? ""}
            onSaved={close}
            onCancel={close}
          />
        </Suspense>
      );
    case "auth":
      return (
        <>
          <p className="drawer-note">
            Sign in to turn on cloud sync and live pair debugging. Your local hosts will be migrated automatically.
          </p>
          <SignInForm onSuccess={close} />
        </>
      );
    case "user-profile":
      return <AccountPanel />;
    default:
      return null;
  }
}

/**
 * Shown while a drawer mode is set; a click beside the panel or on its close button closes it,
 * and so does Escape, after asking when a form or the editor holds unsaved input.
 */
export function Drawer() {
  const mode = useUIStore((s) => s.drawerMode);
  const data = useUIStore((s) => s.drawerData);
  if (!mode) return null;
  return <DrawerPanel mode={mode} data={data} />;
}

function DrawerPanel({ mode, data }: { mode: string; data: DrawerData | null }) {
  const close = useUIStore((s) => s.closeDrawer);
  const panel = useRef<HTMLElement>(null);
  // A new mode or new data starts a fresh form: unsaved input is dropped.
  const key = `${mode}:${JSON.stringify(data)}`;
  // The content's first control takes the focus, also when the control that opened new
  // content went with the old one.
  useLayoutEffect(() => {
    const box = panel.current;
    if (box && !box.contains(document.activeElement)) focusInto(box.querySelector(".drawer-content") ?? box);
  }, [key]);
  useFocusTrap(panel, {
    onEscape: () => void mayDiscard().then((yes) => yes && close()),
  });
  return (
    <div className="drawer-layer" onClick={close}>
      <aside ref={panel} className="drawer-panel" tabIndex={-1} onClick={(e) => e.stopPropagation()}>
        <header className="drawer-header">
          <h2>{drawerTitle(mode, data)}</h2>
          <button type="button" className="drawer-close" title="Close" onClick={close}>
            <Icon name="close" size={16} />
          </button>
        </header>
        <div className="drawer-content" key={key}>
          <DrawerContent mode={mode} data={data} close={close} />
        </div>
      </aside>
    </div>
  );
}
