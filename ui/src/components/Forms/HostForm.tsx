// Add or edit one host: address, authentication, vault key or key file, biometrics, tunnel.
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { errorText } from "../../ipc/errorText";
import { findHostInTree, passwordNotStored, useHostStore } from "../../stores/hostStore";
import { useKeyStore } from "../../stores/keyStore";
import { useUIStore } from "../../stores/uiStore";
import { Field } from "../common/Field";
import { Icon } from "../common/icons";
import { NoticeBox } from "../common/NoticeBox";
import {
  draftComplete,
  emptyDraft,
  fieldsOfHost,
  groupOptions,
  hostInputOf,
  keyOptions,
  type HostDraft,
} from "./hostDraft";
import { AuthenticationFields, SecuritySection, type DraftChange } from "./HostFormControls";
import { SearchableSelect } from "./SearchableSelect";
import "../common/buttons.css";
import "./Forms.css";

export interface HostFormProps {
  mode: "add-host" | "edit-host";
  hostId?: string;
  groupId?: string;
  onComplete: () => void;
}

export const MOVE_HOST_HINT = "Hosts move between groups by dragging them in the sidebar.";

/** The group of a saved host, shown only: saving never moves a host. */
function HostGroup({ name }: { name: string }) {
  return (
    <div className="field">
      <span className="field-label">Group</span>
      <div className="host-group" data-testid="host-group">
        <Icon name="folder" size={14} className="select-icon" />
        <span className="select-value">{name}</span>
      </div>
      <span className="field-hint">{MOVE_HOST_HINT}</span>
    </div>
  );
}

/** The host form; a submit saves through the host store and then calls onComplete. */
export function HostForm({ mode, hostId, groupId: givenGroup, onComplete }: HostFormProps) {
  const tree = useHostStore((s) => s.tree);
  const keys = useKeyStore((s) => s.keys);
  const [draft, setDraft] = useState<HostDraft>(() => emptyDraft(givenGroup));
  const change: DraftChange = useCallback(
    (c) => setDraft((d) => ({ ...d, ...(typeof c === "function" ? c(d) : c) })),
    [],
  );
  // While a save runs the submit button is off, so repeated clicks make no second record.
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  // A new host that a save made although its password was refused: the form now edits it, so
  // a retry stores the password without making a second host.
  const [madeHostId, setMadeHostId] = useState<string | null>(null);
  const savedHostId = mode === "edit-host" ? hostId : (madeHostId ?? undefined);
  const [notice, setNotice] = useState<string | null>(null);

  useEffect(() => {
    void useKeyStore.getState().loadKeys();
  }, []);

  useEffect(() => {
    if (!savedHostId) return;
    const found = findHostInTree(tree, savedHostId);
    if (found) change(fieldsOfHost(found.host));
  }, [savedHostId, tree, change]);

  const groups = useMemo(() => groupOptions(tree), [tree]);
  const keyList = useMemo(() => keyOptions(keys), [keys]);
  const complete = draftComplete(draft);
  const openVault = () => useUIStore.getState().openDrawer("keys");

  const chooseKey = (id: string) => {
    const chosen = keys.find((k) => k.id === id);
    change((d) => ({ keyId: id, username: chosen?.username && !d.username ? chosen.username : d.username }));
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!complete || savingRef.current) return;
    const input = hostInputOf(draft);
    const { password } = draft;
    const storePassword = draft.authType === "password" && password !== "";
    savingRef.current = true;
    setSaving(true);
    setNotice(null);
    try {
      let savedId = savedHostId;
      if (savedId) {
        await useHostStore.getState().updateHost(savedId, input);
      } else {
        savedId = (await useHostStore.getState().createHost(input))?.id;
        if (savedId) setMadeHostId(savedId);
      }
      if (storePassword && savedId) {
        try {
          await useHostStore.getState().storePassword(savedId, password);
        } catch (error) {
          setNotice(passwordNotStored(errorText(error)));
          return;
        }
      }
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
    onComplete();
  };

  return (
    <form className="drawer-form" onSubmit={submit}>
      {savedHostId ? (
        <HostGroup name={groups.find((g) => g.id === draft.groupId)?.name ?? ""} />
      ) : (
        <SearchableSelect
          label="Group"
          type="group"
          options={groups}
          value={draft.groupId}
          onChange={(groupId) => change({ groupId })}
          placeholder="Choose a group for this host..."
        />
      )}
      <Field label="Display Name">
        <input
          autoFocus
          value={draft.name}
          placeholder="Primary App Server"
          onChange={(e) => change({ name: e.target.value })}
        />
      </Field>
      <Field label="Hostname / IP">
        <input
          value={draft.hostname}
          placeholder="192.168.1.100"
          onChange={(e) => change({ hostname: e.target.value })}
        />
      </Field>
      <div className="field-row">
        <Field label="Port" className="third">
          <input type="number" value={draft.port} onChange={(e) => change({ port: Number(e.target.value) })} />
        </Field>
        <Field label="Username" className="two-thirds">
          <input value={draft.username} placeholder="root" onChange={(e) => change({ username: e.target.value })} />
        </Field>
      </div>

      <AuthenticationFields
        draft={draft}
        change={change}
        keyList={keyList}
        onChooseKey={chooseKey}
        onOpenVault={openVault}
      />

      <SecuritySection draft={draft} change={change} />

      {notice !== null && (
        <NoticeBox tone="error" role="alert">
          {notice}
        </NoticeBox>
      )}

      <button type="submit" className="primary-button" disabled={!complete || saving}>
        {savedHostId ? "Save Changes" : "Add Host"}
      </button>
    </form>
  );
}
