// The host form's two larger groups of controls: how to authenticate, and the security section.
import type { AuthType, TunnelType } from "../../ipc/types";
import { Field } from "../common/Field";
import { Icon } from "../common/icons";
import { NoticeBox } from "../common/NoticeBox";
import { SegmentedControl } from "../common/SegmentedControl";
import type { HostDraft, KeyStorageMode } from "./hostDraft";
import { SearchableSelect, type SelectOption } from "./SearchableSelect";

/** Changes some fields of the draft, given as such or worked out from the current draft. */
export type DraftChange = (change: Partial<HostDraft> | ((draft: HostDraft) => Partial<HostDraft>)) => void;

const CLOUDFLARED_INSTALLS: [string, string][] = [
  ["macOS:", "brew install cloudflared"],
  ["Linux:", "sudo apt install cloudflared"],
  ["Win:", "winget install Cloudflare.cloudflared"],
];

export interface AuthenticationFieldsProps {
  draft: HostDraft;
  change: DraftChange;
  keyList: SelectOption[];
  onChooseKey: (id: string) => void;
  onOpenVault: () => void;
}

/** The authentication choice and what it needs: a password, a vault key or a key file, or the agent. */
export function AuthenticationFields({ draft, change, keyList, onChooseKey, onOpenVault }: AuthenticationFieldsProps) {
  return (
    <>
      <div className="field">
        <span className="field-label">Authentication</span>
        <SegmentedControl<AuthType>
          options={[
            ["password", "Password"],
            ["key", "Key"],
            ["agent", "Agent"],
          ]}
          value={draft.authType}
          onChange={(authType) => change({ authType })}
        />
      </div>

      {draft.authType === "password" && (
        <Field label="Password">
          <input
            type="password"
            value={draft.password}
            placeholder="Stored in OS keychain"
            onChange={(e) => change({ password: e.target.value })}
          />
          <span className="field-hint">
            Encrypted and stored securely in your OS keychain. Never exposed to the UI.
          </span>
        </Field>
      )}

      {draft.authType === "key" && (
        <>
          <div className="field">
            <span className="field-label">Key Storage Mode</span>
            <SegmentedControl<KeyStorageMode>
              options={[
                ["vault", "Vault Key (Secure)"],
                ["path", "Local Key File"],
              ]}
              value={draft.keyStorageMode}
              onChange={(keyStorageMode) => change({ keyStorageMode })}
            />
          </div>
          {draft.keyStorageMode === "vault" ? (
            <div className="field">
              <div className="label-row">
                <span className="field-label">Select Key from Vault</span>
                <button type="button" className="link" onClick={onOpenVault}>
                  Manage Vault
                </button>
              </div>
              {keyList.length === 0 ? (
                <div className="empty-box">
                  <span>Your key vault is currently empty.</span>
                  <button type="button" className="link" onClick={onOpenVault}>
                    Import your first key
                  </button>
                </div>
              ) : (
                <SearchableSelect
                  type="key"
                  options={keyList}
                  value={draft.keyId}
                  onChange={onChooseKey}
                  placeholder="Choose a key..."
                />
              )}
            </div>
          ) : (
            <Field label="Private Key Path">
              <input
                value={draft.keyPath}
                placeholder="~/.ssh/id_ed25519"
                onChange={(e) => change({ keyPath: e.target.value })}
              />
            </Field>
          )}
        </>
      )}

      {draft.authType === "agent" && (
        <p className="note">
          Will use your running SSH agent via <code>SSH_AUTH_SOCK</code>
        </p>
      )}
    </>
  );
}

/** Biometrics before connecting, and the tunnel the connection goes through. */
export function SecuritySection({ draft, change }: { draft: HostDraft; change: DraftChange }) {
  return (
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
          aria-checked={draft.requireBiometrics}
          className={draft.requireBiometrics ? "switch on" : "switch"}
          onClick={() => change((d) => ({ requireBiometrics: !d.requireBiometrics }))}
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
          value={draft.tunnelType}
          onChange={(tunnelType) => change({ tunnelType })}
          chosenClass={(v) => (v === "cloudflare" ? "chosen tunnel" : "chosen")}
        />
      </div>
      {draft.tunnelType === "cloudflare" && (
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
  );
}
