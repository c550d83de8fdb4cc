// The SSH key vault: list, search, import, edit and delete of key records.
import { useCallback, useEffect, useState, type FormEvent } from "react";
import { errorText } from "../../ipc/errorText";
import type { SshKey, SshKeyInput } from "../../ipc/types";
import { askConfirmation, useDialogStore } from "../../stores/dialogStore";
import { useKeyStore } from "../../stores/keyStore";
import { Field } from "../common/Field";
import { IconButton } from "../common/IconButton";
import { Icon } from "../common/icons";
import { NoticeBox } from "../common/NoticeBox";
import { SyncKeyDialog } from "./SyncKeyDialog";
import "../common/buttons.css";
import "../Forms/Forms.css";
import "./Keys.css";

/** What the form shows in place of a stored private key. */
export const STORED_KEY_MASK = "********";

/** The keys whose name or default user contains the search text, both in lower case. */
export function filterKeys(keys: readonly SshKey[], search: string): SshKey[] {
  const needle = search.toLowerCase();
  return keys.filter((k) => k.name.toLowerCase().includes(needle) || (k.username ?? "").toLowerCase().includes(needle));
}

interface Fields {
  label: string;
  username: string;
  content: string;
  passphrase: string;
}

const EMPTY: Fields = { label: "", username: "", content: "", passphrase: "" };

/** The key record input of the form's fields; an untouched mask keeps the stored key. */
export function keyInput(f: Fields, editing: boolean): SshKeyInput {
  return {
    name: f.label.trim(),
    username: f.username.trim() || null,
    private_key: editing && f.content === STORED_KEY_MASK ? "" : f.content.trim(),
    passphrase: f.passphrase.trim() || null,
  };
}

/**
 * What a blank passphrase does, as the backend handles it: an edit that keeps the stored key
 * keeps its passphrase too; a new key text without one stores none.
 */
export function passphraseHint(editing: boolean, content: string): string {
  if (!editing) return "Only if the key is encrypted";
  return content === STORED_KEY_MASK ? "Leave blank to keep current" : "Leave blank if the new key has none";
}

/** The vault's list and form; the sync key dialog opens from its shield button. */
export function KeyVault() {
  const { keys, loading, error } = useKeyStore();
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<SshKey | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [hasSyncKey, setHasSyncKey] = useState(false);
  const [fields, setFields] = useState<Fields>(EMPTY);
  const [formError, setFormError] = useState<string | null>(null);

  const readSyncKey = useCallback(() => {
    useKeyStore
      .getState()
      .readSyncKey()
      .then((k) => setHasSyncKey(!!k))
      .catch((e) => console.error("Failed to read sync key status:", e));
  }, []);

  useEffect(() => {
    void useKeyStore.getState().loadKeys();
    readSyncKey();
  }, [readSyncKey]);

  const set = (field: keyof Fields) => (e: { target: { value: string } }) =>
    setFields((f) => ({ ...f, [field]: e.target.value }));

  const openForm = (key: SshKey | null) => {
    setEditing(key);
    setFields(
      key ? { label: key.name, username: key.username ?? "", content: STORED_KEY_MASK, passphrase: "" } : EMPTY,
    );
    setFormError(null);
    setFormOpen(true);
  };
  const closeForm = () => {
    setFields(EMPTY);
    setEditing(null);
    setFormError(null);
    setFormOpen(false);
  };

  const remove = async (key: SshKey) => {
    const question = `Are you sure you want to delete "${key.name}"? Hosts using this key will have no key and cannot connect until you choose another key in Edit Host.`;
    if (!(await askConfirmation(question, "Delete"))) return;
    try {
      await useKeyStore.getState().deleteKey(key.id);
    } catch (e) {
      useDialogStore.getState().showNotice(`Failed to delete key: ${errorText(e)}`);
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setFormError(null);
    if (!fields.label.trim()) return setFormError("Key name is required.");
    if (!fields.content.trim()) return setFormError("Private key content is required.");
    const input = keyInput(fields, editing !== null);
    try {
      if (editing) await useKeyStore.getState().updateKey(editing.id, input);
      else await useKeyStore.getState().createKey(input);
      closeForm();
    } catch (err) {
      setFormError(errorText(err));
    }
  };

  return (
    <>
      {formOpen ? renderForm() : renderList()}
      <SyncKeyDialog isOpen={dialogOpen} onClose={() => setDialogOpen(false)} onSyncKeyChanged={readSyncKey} />
    </>
  );

  function renderForm() {
    return (
      <form className="drawer-form key-form" onSubmit={submit}>
        <div className="form-heading">
          <h3>{editing ? "Edit Key" : "Import New Key"}</h3>
          <button type="button" className="link" onClick={closeForm}>
            Cancel
          </button>
        </div>
        {formError && <NoticeBox tone="error">{formError}</NoticeBox>}
        <Field label="Key Label">
          <input value={fields.label} placeholder="e.g. My Production Key" onChange={set("label")} />
        </Field>
        <Field label="Default Username (Optional)">
          <input value={fields.username} placeholder="e.g. root, ubuntu" onChange={set("username")} />
        </Field>
        <Field label="Private Key File Content">
          <textarea
            className="mono"
            rows={6}
            value={fields.content}
            placeholder={"-----BEGIN OPENSSH PRIVATE KEY-----\n..."}
            onChange={set("content")}
          />
          {editing && fields.content === STORED_KEY_MASK && (
            <span className="field-hint">Leave as-is to keep the existing private key.</span>
          )}
        </Field>
        <Field label="Passphrase (Optional)">
          <input
            type="password"
            value={fields.passphrase}
            placeholder={passphraseHint(editing !== null, fields.content)}
            onChange={set("passphrase")}
          />
        </Field>
        <button type="submit" className="primary-button" disabled={loading}>
          {loading && <Icon name="spinner" size={13} className="spin" />}
          {editing ? "Update Identity" : "Import to Vault"}
        </button>
      </form>
    );
  }

  function renderList() {
    const shown = filterKeys(keys, search);
    return (
      <div className="key-vault">
        <div className="vault-toolbar">
          <label className="search-field">
            <Icon name="search" size={13} />
            <input value={search} placeholder="Search keys..." onChange={(e) => setSearch(e.target.value)} />
          </label>
          <IconButton
            icon="shield"
            size={15}
            className={hasSyncKey ? "icon-only sync-on" : "icon-only"}
            title={hasSyncKey ? "E2EE Cloud Sync Active" : "Setup E2EE Cloud Sync"}
            onClick={() => setDialogOpen(true)}
          />
          <button type="button" className="primary-button small" onClick={() => openForm(null)}>
            <Icon name="plus" size={13} />
            Import
          </button>
        </div>
        {error && <NoticeBox tone="error">{error}</NoticeBox>}
        {shown.length === 0 ? (
          <div className="empty-keys">
            <h4>No Keys Found</h4>
            <p>Import private keys to access secure cross-host references.</p>
          </div>
        ) : (
          <div className="key-list">
            {shown.map((k) => (
              <div key={k.id} className="key-card" data-key-id={k.id}>
                <Icon name="key" size={16} className="accent" />
                <div className="key-text">
                  <div className="key-name">{k.name}</div>
                  {k.username && (
                    <div className="key-user">
                      default user: <span className="mono">{k.username}</span>
                    </div>
                  )}
                </div>
                <div className="card-actions">
                  <IconButton
                    icon="edit"
                    size={13}
                    className="icon-only"
                    title="Edit key metadata"
                    onClick={() => openForm(k)}
                  />
                  <IconButton
                    icon="trash"
                    size={13}
                    className="icon-only danger"
                    title="Delete key"
                    onClick={() => void remove(k)}
                  />
                </div>
              </div>
            ))}
          </div>
        )}
      </div>
    );
  }
}
