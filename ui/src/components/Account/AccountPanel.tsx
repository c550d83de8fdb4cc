// The signed-in user's account: details, theme, profile editor with the avatar, sign-out.
import { useClerk, useUser } from "@clerk/clerk-react";
import { Field } from "../common/Field";
import { IconButton } from "../common/IconButton";
import { Icon } from "../common/icons";
import { useRef, useState, type ChangeEvent } from "react";
import { useHostStore } from "../../stores/hostStore";
import { useKeyStore } from "../../stores/keyStore";
import { useUIStore } from "../../stores/uiStore";
import { GUEST_USER_ID, openUserDatabase } from "../../stores/userSession";
import "../common/buttons.css";
import "../Forms/Forms.css";
import "./Account.css";

type User = NonNullable<ReturnType<typeof useUser>["user"]>;

const THEMES: [value: string, label: string][] = [
  ["system", "System Preference"],
  ["light", "Light Mode"],
  ["dark", "Dark Mode"],
];

function joined(user: User): string {
  return user.createdAt ? user.createdAt.toLocaleDateString() : "N/A";
}

function Avatar({ user, size }: { user: User; size: number }) {
  return (
    <img className="account-avatar" src={user.imageUrl} alt={user.fullName || "User"} width={size} height={size} />
  );
}

function ProfileEditor({ user, back }: { user: User; back: () => void }) {
  const [firstName, setFirstName] = useState(user.firstName ?? "");
  const [lastName, setLastName] = useState(user.lastName ?? "");
  const [busy, setBusy] = useState(false);
  const picker = useRef<HTMLInputElement>(null);

  async function changeAvatar(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    setBusy(true);
    try {
      await user.setProfileImage({ file });
    } catch (error) {
      console.error("Failed to update avatar:", error);
    } finally {
      setBusy(false);
    }
  }

  async function save() {
    setBusy(true);
    try {
      await user.update({ firstName, lastName });
      back();
    } catch (error) {
      console.error("Failed to update profile:", error);
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="account-panel">
      <div className="account-edit-title">
        <IconButton icon="arrowLeft" title="Back" onClick={back} />
        <h3>Edit Profile</h3>
      </div>
      <button type="button" className="avatar-picker" onClick={() => picker.current?.click()} disabled={busy}>
        <Avatar user={user} size={112} />
        <span className="avatar-camera">
          <Icon name="camera" size={22} />
        </span>
      </button>
      <input ref={picker} type="file" accept="image/*" hidden onChange={(e) => void changeAvatar(e)} />
      <p className="account-hint">Tap photo to change</p>
      <div className="drawer-form">
        <Field label="First Name">
          <input placeholder="e.g. John" value={firstName} onChange={(e) => setFirstName(e.target.value)} />
        </Field>
        <Field label="Last Name">
          <input placeholder="e.g. Doe" value={lastName} onChange={(e) => setLastName(e.target.value)} />
        </Field>
        <button
          type="button"
          className="primary-button wide"
          disabled={busy || firstName.trim() === ""}
          onClick={() => void save()}
        >
          {busy ? "Updating..." : "Save Changes"}
        </button>
        <button type="button" className="secondary-button wide" onClick={back}>
          Discard Changes
        </button>
      </div>
    </div>
  );
}

/** Nothing is drawn while nobody is signed in. */
export function AccountPanel() {
  const { user } = useUser();
  const clerk = useClerk();
  const theme = useUIStore((s) => s.theme);
  const setTheme = useUIStore((s) => s.setTheme);
  const closeDrawer = useUIStore((s) => s.closeDrawer);
  const [editing, setEditing] = useState(false);

  if (!user) return null;
  // The editor stays mounted while hidden: typed names last until the screen closes.
  const editor = <ProfileEditor user={user} back={() => setEditing(false)} />;

  // Each step waits for the one before; a failure stops the rest and leaves the drawer open.
  async function signOut() {
    try {
      await clerk.signOut();
      await openUserDatabase(GUEST_USER_ID);
      const hosts = useHostStore.getState();
      hosts.setUserId(null);
      await hosts.loadTree();
      await useKeyStore.getState().loadKeys();
      closeDrawer();
    } catch (error) {
      console.error("Sign out failed:", error);
    }
  }

  return (
    <>
      <div hidden={!editing}>{editor}</div>
      <div className="account-panel" hidden={editing}>
        <div className="account-identity">
          <Avatar user={user} size={96} />
          <h3>{user.fullName}</h3>
          <p>{user.primaryEmailAddress?.emailAddress}</p>
        </div>
        <section className="account-card">
          <h4>Account Details</h4>
          <div className="account-row">
            <span>User ID</span>
            <code className="account-chip">{user.id}</code>
          </div>
          <div className="account-row">
            <span>Joined</span>
            <span>{joined(user)}</span>
          </div>
          <div className="account-row">
            <span>Authentication</span>
            <span className="account-chip verified">Verified</span>
          </div>
        </section>
        <section className="account-card">
          <h4>Appearance</h4>
          <label className="account-row">
            <span>Theme Mode</span>
            <select value={theme} onChange={(e) => setTheme(e.target.value)}>
              {THEMES.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
        </section>
        <button type="button" className="secondary-button wide" onClick={() => setEditing(true)}>
          Edit Profile Info
        </button>
        <button type="button" className="danger-button wide" onClick={() => void signOut()}>
          <Icon name="logOut" size={14} />
          Sign Out of Tarvix
        </button>
        <p className="account-footer-note">Connected via Clerk Auth</p>
      </div>
    </>
  );
}
