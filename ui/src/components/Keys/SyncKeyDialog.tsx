// The modal dialog that shows, generates or takes the end-to-end sync key.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../ipc/errorText";
import { useCurrentUser } from "../../stores/currentUser";
import { useHostStore } from "../../stores/hostStore";
import { useKeyStore } from "../../stores/keyStore";
import { DialogSurface } from "../common/DialogSurface";
import { IconButton } from "../common/IconButton";
import { Icon } from "../common/icons";
import { NoticeBox } from "../common/NoticeBox";
import { useFocusTrap } from "../common/useFocusTrap";
import "../common/buttons.css";
import "./Keys.css";

/** How long "Copied" shows after a copy. */
export const COPIED_MS = 2000;

export interface SyncKeyDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onSyncKeyChanged: () => void;
}

/** For a signed-in user, a full sync started without waiting; its failure is logged. */
function syncIfSignedIn(): void {
  const { pushToCloud } = useHostStore.getState();
  if (useCurrentUser.getState().userId)
    pushToCloud().catch((error) => console.error("[Sync] pushToCloud error after sync key change:", error));
}

/** Drawn only while open; reads the sync key afresh each time it opens. */
export function SyncKeyDialog({ isOpen, onClose, onSyncKeyChanged }: SyncKeyDialogProps) {
  const [key, setKey] = useState<string | null>(null);
  const [input, setInput] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [busy, setBusy] = useState(false);
  // Until a read has answered, a key may exist that "Generate" would overwrite.
  const [keyRead, setKeyRead] = useState(false);
  const copyTimer = useRef<ReturnType<typeof setTimeout>>();
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, { active: isOpen, onEscape: onClose });

  useEffect(() => {
    if (!isOpen) return;
    setKeyRead(false);
    useKeyStore
      .getState()
      .readSyncKey()
      .then((answer) => {
        setKey(answer ?? null);
        setError(null);
        setKeyRead(true);
      })
      .catch((e) => console.error("Failed to get sync key:", e));
  }, [isOpen]);

  useEffect(() => () => clearTimeout(copyTimer.current), []);

  if (!isOpen) return null;

  const generate = async () => {
    setBusy(true);
    setError(null);
    try {
      setKey(await useKeyStore.getState().generateSyncKey());
      onSyncKeyChanged();
      syncIfSignedIn();
    } catch (e) {
      setError(errorText(e));
    }
    setBusy(false);
  };

  const save = async () => {
    const trimmed = input.trim();
    if (!trimmed) {
      setError("Sync key cannot be empty.");
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await useKeyStore.getState().setSyncKey(trimmed);
      setKey(trimmed);
      setInput("");
      onSyncKeyChanged();
      syncIfSignedIn();
    } catch {
      setError("Invalid sync key format. Must be a 32-byte base64 encoded string.");
    }
    setBusy(false);
  };

  const copy = async () => {
    if (!key) return;
    // "Copied" only once the clipboard holds the key.
    try {
      if (!navigator.clipboard) throw new Error("no clipboard");
      await navigator.clipboard.writeText(key);
    } catch (e) {
      console.error("Failed to copy the sync key:", e);
      return;
    }
    setCopied(true);
    clearTimeout(copyTimer.current);
    copyTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <DialogSurface
      layerClassName="modal-layer"
      boxRef={box}
      className="modal"
      role="dialog"
      aria-label="E2EE Cloud Sync Key"
      tabIndex={-1}
    >
      <header className="modal-header">
        <Icon name="shield" size={16} className="accent" />
        <h3>E2EE Cloud Sync Key</h3>
        <IconButton icon="close" className="icon-only" title="Close" onClick={onClose} />
      </header>
      <div className="modal-body">
        {error && <NoticeBox tone="error">{error}</NoticeBox>}
        {key ? (
          <>
            <NoticeBox tone="ok">E2EE Key Vault Sync is active on this device.</NoticeBox>
            <label className="field-label">Your Sync Recovery Key</label>
            <div className="key-row">
              <input className="mono" readOnly value={key} onClick={(e) => e.currentTarget.select()} />
              <button type="button" className="secondary-button" onClick={copy}>
                {copied ? <Icon name="check" size={13} /> : <Icon name="copy" size={13} />}
                {copied ? "Copied" : "Copy"}
              </button>
            </div>
            <p className="hint">Use this key to set up sync on another device. Keep this key safe.</p>
          </>
        ) : (
          <>
            <NoticeBox tone="accent">
              <h4>Zero-Knowledge Encryption Required</h4>
              <p>
                To sync your SSH Key Vault, you must configure a Sync Recovery Key. Your private keys and passphrases
                will be encrypted locally on your machine prior to cloud transmission. Tarvix Cloud never sees your
                secrets.
              </p>
            </NoticeBox>
            <button type="button" className="primary-button wide" disabled={busy || !keyRead} onClick={generate}>
              {busy && <Icon name="spinner" size={13} className="spin" />}
              Generate New Recovery Key
            </button>
            <div className="divider">
              <span>OR</span>
            </div>
            <label className="field-label">Enter Existing Sync Key</label>
            <div className="key-row">
              <input
                className="mono"
                value={input}
                placeholder="Paste your 32-byte recovery key..."
                onChange={(e) => setInput(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && !busy) void save();
                }}
              />
              <button type="button" className="secondary-button" disabled={busy} onClick={save}>
                Save
              </button>
            </div>
          </>
        )}
      </div>
    </DialogSurface>
  );
}
