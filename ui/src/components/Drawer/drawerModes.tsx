// The drawer's registry: for every mode of the UI store, the heading and the panel, each
// given the data of that mode.
import { lazy, Suspense, type ReactNode } from "react";
import { shownName } from "../../model/remoteNames";
import type { DrawerData, DrawerMode, DrawerModes } from "../../stores/uiStore";
import { AboutPanel } from "../Account/AboutPanel";
import { AccountPanel } from "../Account/AccountPanel";
import { JoinSessionForm } from "../Account/JoinSessionForm";
import { SignInForm } from "../Account/SignInForm";
import { GroupForm } from "../Forms/GroupForm";
import { HostForm } from "../Forms/HostForm";
import { KeyVault } from "../Keys/KeyVault";
import { SnippetsPanel } from "../Snippets/SnippetsPanel";

// The code editor is a large script of its own, loaded when a file is first opened.
const FileEditor = lazy(async () => ({ default: (await import("../Editor/FileEditor")).FileEditor }));

interface DrawerModeEntry<M extends DrawerMode> {
  title: string | ((data: DrawerModes[M] | null) => string);
  panel: (data: DrawerModes[M] | null, close: () => void) => ReactNode;
}

// Data may come from any caller: a field is read only when it is a text.
const text = (data: object | null, field: string): string | undefined => {
  const value = (data as Record<string, unknown> | null)?.[field];
  return typeof value === "string" ? value : undefined;
};

const drawerModes: { [M in DrawerMode]: DrawerModeEntry<M> } = {
  "add-host": {
    title: "Add Host",
    panel: (data, close) => (
      <HostForm mode="add-host" hostId={text(data, "hostId")} groupId={text(data, "groupId")} onComplete={close} />
    ),
  },
  "edit-host": {
    title: "Edit Host",
    panel: (data, close) => (
      <HostForm mode="edit-host" hostId={text(data, "hostId")} groupId={text(data, "groupId")} onComplete={close} />
    ),
  },
  "add-group": {
    title: "New Group",
    panel: (data, close) => <GroupForm mode="add-group" groupId={text(data, "groupId")} onComplete={close} />,
  },
  "edit-group": {
    title: "Edit Group",
    panel: (data, close) => <GroupForm mode="edit-group" groupId={text(data, "groupId")} onComplete={close} />,
  },
  "user-profile": { title: "My Account", panel: () => <AccountPanel /> },
  auth: {
    title: "Sign In",
    panel: (_data, close) => (
      <>
        <p className="drawer-note">
          Sign in to turn on cloud sync and live pair debugging. Your local hosts will be migrated automatically.
        </p>
        <SignInForm onSuccess={close} />
      </>
    ),
  },
  "join-session": { title: "Live Pair Debugging", panel: (_data, close) => <JoinSessionForm onComplete={close} /> },
  snippets: { title: "Snippets", panel: () => <SnippetsPanel /> },
  about: { title: "About Tarvix", panel: () => <AboutPanel /> },
  "edit-file": {
    title: (data) => {
      const filePath = text(data, "filePath") ?? "";
      return filePath ? `Edit ${shownName(filePath.split("/").pop() ?? "")}` : "Edit File";
    },
    panel: (data, close) => (
      <Suspense fallback={null}>
        <FileEditor
          sessionId={text(data, "sessionId") ?? ""}
          filePath={text(data, "filePath") ?? ""}
          onSaved={close}
          onCancel={close}
        />
      </Suspense>
    ),
  },
  keys: { title: "SSH Key Vault", panel: () => <KeyVault /> },
};

/** The registry's entry of the mode; none for a text that names no mode. */
function entryOf(mode: string | null): DrawerModeEntry<DrawerMode> | undefined {
  if (mode === null || !Object.prototype.hasOwnProperty.call(drawerModes, mode)) return undefined;
  return drawerModes[mode as DrawerMode] as DrawerModeEntry<DrawerMode>;
}

/** The drawer's heading for a mode and its data; empty for an unknown mode. */
export function drawerTitle(mode: string | null, data: DrawerData | null): string {
  const title = entryOf(mode)?.title ?? "";
  return typeof title === "string" ? title : title(data);
}

/** The panel of a mode with its data; nothing for an unknown mode. */
export function drawerPanel(mode: string, data: DrawerData | null, close: () => void): ReactNode {
  return entryOf(mode)?.panel(data, close) ?? null;
}
