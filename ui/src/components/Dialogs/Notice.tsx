// A failure the user should see, shown at the bottom of the window until dismissed.
import { useDialogStore } from "../../stores/dialogStore";
import "./Dialogs.css";

export function Notice() {
  const notice = useDialogStore((s) => s.notice);
  if (notice === null) return null;
  return (
    <div className="notice" role="alert">
      <span className="notice-text">{notice}</span>
      <button
        type="button"
        className="notice-close"
        title="Dismiss"
        onClick={() => useDialogStore.getState().dismissNotice()}
      >
        ✕
      </button>
    </div>
  );
}
