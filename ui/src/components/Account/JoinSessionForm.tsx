// Joining a terminal that another user shares live, by the host's room code.
import { Field } from "../common/Field";
import { Icon } from "../common/icons";
import { useState, type FormEvent } from "react";
import { SHARE_CODE_LENGTH } from "../../share/shareCode";
import { useSessionStore } from "../../stores/sessionStore";
import "../common/buttons.css";
import "../Forms/Forms.css";
import "./JoinSessionForm.css";

export const JOIN_NOTE = `Enter the ${SHARE_CODE_LENGTH}-character Room Code provided by the host. You will instantly connect to their terminal session.`;
export const ROOM_CODE_PLACEHOLDER = "e.g. X8BKYQ7MZ3HF2RDW9TNC";

export function JoinSessionForm({ onComplete }: { onComplete: () => void }) {
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const ready = !busy && code.trim().length === SHARE_CODE_LENGTH;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const trimmed = code.trim();
    if (trimmed === "" || busy || !ready) return;
    setBusy(true);
    try {
      useSessionStore.getState().joinSharedSession(trimmed.toUpperCase());
      onComplete();
    } catch (error) {
      console.error("Failed to join:", error);
    }
    setBusy(false);
  };

  return (
    <form className="drawer-form" onSubmit={submit}>
      <p className="join-note">
        <Icon name="users" size={16} />
        <span>{JOIN_NOTE}</span>
      </p>
      <Field label="Room Code">
        <input
          autoFocus
          className="room-code"
          value={code.toUpperCase()}
          maxLength={SHARE_CODE_LENGTH}
          placeholder={ROOM_CODE_PLACEHOLDER}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => setCode(e.target.value)}
        />
      </Field>
      <button type="submit" className="primary-button" disabled={!ready}>
        {busy ? "Connecting to Session..." : "Join Session"}
      </button>
    </form>
  );
}
