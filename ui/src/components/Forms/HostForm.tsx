// Add or edit one host: address, authentication, vault key or key file, biometrics, tunnel.
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import type { AuthType, GroupTreeNode, HostInput, SshKey, TunnelType } from "../../ipc/types";
import { findHostInTree, useHostStore } from "../../stores/hostStore";
import { useKeyStore } from "../../stores/keyStore";
import { useUIStore } from "../../stores/uiStore";
import { Field } from "../common/Field";
import { Icon } from "../common/icons";
import { NoticeBox } from "../common/NoticeBox";
import { SegmentedControl } from "../common/SegmentedControl";
import { SearchableSelect, type SelectOption } from "./SearchableSelect";
import "../common/buttons.css";
import "./Forms.css";

export interface HostFormProps {
  mode: "add-host" | "edit-host";
  hostId?: string;
  groupId?: string;
  onComplete: () => void;
}

type KeyStorageMode = "vault" | "path";

/** Every group depth first, a group before its children. */
export function groupOptions(nodes: readonly GroupTreeNode[], depth = 0, into: SelectOption[] = []): SelectOption[] {
  for (const node of nodes) {
    into.push({ id: node.group.id, name: node.group.name, depth });
    groupOptions(node.children, depth + 1, into);
  }
  return into;
}

/** Every key in store order, named with its default user in parentheses when it has one. */
export function keyOptions(keys: readonly SshKey[]): SelectOption[] {
  return keys.map((k) => ({ id: k.id, name: k.username ? `${k.name} (${k.username})` : k.name, depth: 0 }));
}

const CLOUDFLARED_INSTALLS: [string, string][] = [
  ["macOS:", "brew install cloudflared"],
  ["Linux:", "sudo apt install cloudflared"],
  ["Win:", "winget install Cloudflare.cloudflared"],
];

export const PORT_OUT_OF_RANGE = "Port must be a whole number from 1 to 65535.";

/** Whether a port number can be connected to. */
export function isValidPort(port: number): boolean {
  return Number.isInteger(port) && port >= 1 && port <= 65535;
}

/** The host form; a submit saves through the host store and then calls onComplete. */
export function HostForm({ mode, hostId, groupId: givenGroup, onComplete }: HostFormProps) {
  const tree = useHostStore((s) => s.tree);
  const keys = useKeyStore((s) => s.keys);
  const [name, setName] = useState("");
  const [hostname, setHostname] = useState("");
  const [port, setPort] = useState(22);
  const [username, setUsername] = useState("");
  const [authType, setAuthType] = useState<AuthType>("password");
  const [password, setPassword] = useState("");
  const [keyPath, setKeyPath] = useState("");
  const [requireBiometrics, setRequireBiometrics] = useState(false);
  const [tunnelType, setTunnelType] = useState<TunnelType>("none");
  const [groupId, setGroupId] = useState(givenGroup ?? "");
  const [keyStorageMode, setKeyStorageMode] = useState<KeyStorageMode>("vault");
  const [keyId, setKeyId] = useState("");
  // While a save runs the submit button is off, so repeated clicks make no second record.
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  useEffect(() => {
    void useKeyStore.getState().loadKeys();
  }, []);

  useEffect(() => {
    if (mode !== "edit-host" || !hostId) return;
    const found = findHostInTree(tree, hostId);
    if (!found) return;
    const h = found.host;
    setName(h.name);
    setHostname(h.hostname);
    setPort(h.port);
    setUsername(h.username);
    setAuthType(h.auth_type);
    setKeyPath(h.key_path ?? "");
    setRequireBiometrics(h.require_biometrics ?? false);
    setTunnelType(h.tunnel_type ?? "none");
    setGroupId(h.group_id);
    if (h.key_id) {
      setKeyStorageMode("vault");
      setKeyId(h.key_id);
    } else setKeyStorageMode(h.key_path ? "path" : "vault");
  }, [mode, hostId, tree]);

  const groups = useMemo(() => groupOptions(tree), [tree]);
  const keyList = useMemo(() => keyOptions(keys), [keys]);
  const portValid = isValidPort(port);
  const complete = !!name.trim() && !!hostname.trim() && !!username.trim() && !!groupId && portValid;
  const openVault = () => useUIStore.getState().openDrawer("keys");

  const chooseKey = (id: string) => {
    setKeyId(id);
    const chosen = keys.find((k) => k.id === id);
    if (chosen?.username && !username) setUsername(chosen.username);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!complete || savingRef.current) return;
    const useKey = authType === "key";
    const input: HostInput = {
      group_id: groupId,
      name: name.trim(),
      hostname: hostname.trim(),
      username: username.trim(),
      port,
      auth_type: authType,
      key_path: useKey && keyStorageMode === "path" && keyPath.trim() ? keyPath.trim() : null,
      key_id: useKey && keyStorageMode === "vault" && keyId ? keyId : null,
      require_biometrics: requireBiometrics,
      tunnel_type: tunnelType,
    };
    const storePassword = authType === "password" && password !== "";
    savingRef.current = true;
    setSaving(true);
    try {
      let savedId: string | undefined;
      if (mode === "edit-host" && hostId) {
        await useHostStore.getState().updateHost(hostId, input);
        savedId = hostId;
      } else {
        savedId = (await useHostStore.getState().createHost(input))?.id;
      }
      if (storePassword && savedId)
        await useHostStore
          .getState()
          .storePassword(savedId, password)
          .catch(() => undefined);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
    onComplete();
  };

  return (
    <form className="drawer-form" onSubmit={submit}>
      <SearchableSelect
        label="Group"
        type="group"
        options={groups}
        value={groupId}
        onChange={setGroupId}
        placeholder="Choose a group for this host..."
      />
      <Field label="Display Name">
        <input autoFocus value={name} placeholder="Primary App Server" onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label="Hostname / IP">
        <input value={hostname} placeholder="192.168.1.100" onChange={(e) => setHostname(e.target.value)} />
      </Field>
      <div className="field-row">
        <Field label="Port" className="third">
          <input type="number" value={port} onChange={(e) => setPort(Number(e.target.value))} />
        </Field>
        <Field label="Username" className="two-thirds">
          <input value={username} placeholder="root" onChange={(e) => setUsername(e.target.value)} />
        </Field>
      </div>
      {!portValid && (
        <p className="field-error" role="alert">
          {PORT_OUT_OF_RANGE}
        </p>
      )}

      <div className="field">
        <span className="field-label">Authentication</span>
        <SegmentedControl<AuthType>
          options={[
            ["password", "Password"],
            ["key", "Key"],
            ["agent", "Agent"],
          ]}
          value={authType}
          onChange={setAuthType}
        />
      </div>

      {authType === "password" && (
        <Field label="Password">
          <input
            type="password"
            value={password}
            placeholder="Stored in OS keychain"
            onChange={(e) => setPassword(e.target.value)}
          />
          <span className="field-hint">
            Encrypted and stored securely in your OS keychain. Never exposed to the UI.
          </span>
        </Field>
      )}

      {authType === "key" && (
        <>
          <div className="field">
            <span className="field-label">Key Storage Mode</span>
            <SegmentedControl<KeyStorageMode>
              options={[
                ["vault", "Vault Key (Secure)"],
                ["path", "Local Key File"],
              ]}
              value={keyStorageMode}
              onChange={setKeyStorageMode}
            />
          </div>
          {keyStorageMode === "vault" ? (
            <div className="field">
              <div className="label-row">
                <span className="field-label">Select Key from Vault</span>
                <button type="button" className="link" onClick={openVault}>
                  Manage Vault
                </button>
              </div>
              {keys.length === 0 ? (
                <div className="empty-box">
                  <span>Your key vault is currently empty.</span>
                  <button type="button" className="link" onClick={openVault}>
                    Import your first key
                  </button>
                </div>
              ) : (
                <SearchableSelect
                  type="key"
                  options={keyList}
                  value={keyId}
                  onChange={chooseKey}
                  placeholder="Choose a key..."
                />
              )}
            </div>
          ) : (
            <Field label="Private Key Path">
              <input value={keyPath} placeholder="~/.ssh/id_ed25519" onChange={(e) => setKeyPath(e.target.value)} />
            </Field>
          )}
        </>
      )}

      {authType === "agent" && (
        <p className="note">
          Will use your running SSH agent via <code>SSH_AUTH_SOCK</code>
        </p>
      )}

      <section className="form-section">
        <h4>
          <Icon name="shield" size={13} /> Secure Identity Tunneling
        </h4>
        <div className="switch-row">
          <div>
            <div className="switch-title">Require TouchID</div>
            <div className="field-hint">Prompt for biometrics before connecting</div>
          </div>
          <button
            type="button"
            role="switch"
            aria-checked={requireBiometrics}
            className={requireBiometrics ? "switch on" : "switch"}
            onClick={() => setRequireBiometrics((v) => !v)}
          >
            <span className="knob" />
          </button>
        </div>
        <div className="field">
          <span className="switch-title">Zero Trust Tunnel</span>
          <SegmentedControl<TunnelType>
            options={[
              ["none", "Direct"],
              ["cloudflare", "Cloudflare Access"],
            ]}
            value={tunnelType}
            onChange={setTunnelType}
            chosenClass={(v) => (v === "cloudflare" ? "chosen tunnel" : "chosen")}
          />
        </div>
        {tunnelType === "cloudflare" && (
          <NoticeBox tone="tunnel">
            <p>
              Requires <code>cloudflared</code> CLI installed:
            </p>
            {CLOUDFLARED_INSTALLS.map(([platform, command]) => (
              <div key={platform} className="install-row">
                <span>{platform}</span>
                <code className="select-all">{command}</code>
              </div>
            ))}
          </NoticeBox>
        )}
      </section>

      <button type="submit" className="primary-button" disabled={!complete || saving}>
        {mode === "edit-host" ? "Save Changes" : "Add Host"}
      </button>
    </form>
  );
}
