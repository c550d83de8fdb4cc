// The page's confirmation box, titled with the program's name.
import { useEffect, useRef } from "react";
import { useAppInfo } from "../../hooks/useAppInfo";
import { useDialogStore } from "../../stores/dialogStore";
import { DialogSurface } from "../common/DialogSurface";
import { useFocusTrap } from "../common/useFocusTrap";
import "./Dialogs.css";

/** Shows the first waiting question; Escape answers no, and Enter too until another button has the focus. */
export function ConfirmDialog() {
  const confirmation = useDialogStore((s) => s.confirmations[0]);
  const { name } = useAppInfo();
  const noRef = useRef<HTMLButtonElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  // Tab stays in the box; the focus goes back to where it was once the question is answered.
  useFocusTrap(boxRef, { active: !!confirmation });

  useEffect(() => {
    if (!confirmation) return;
    noRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      confirmation.answer(false);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [confirmation]);

  if (!confirmation) return null;
  return (
    <DialogSurface
      layerClassName="confirm-layer"
      boxRef={boxRef}
      className="confirm-box"
      role="alertdialog"
      aria-labelledby="confirm-title"
    >
      <h3 id="confirm-title" className="confirm-title">
        {name}
      </h3>
      <p className="confirm-message">{confirmation.message}</p>
      <div className="confirm-buttons">
        <button type="button" className="confirm-no" ref={noRef} onClick={() => confirmation.answer(false)}>
          Cancel
        </button>
        <button type="button" className="confirm-yes" onClick={() => confirmation.answer(true)}>
          {confirmation.confirmLabel}
        </button>
      </div>
    </DialogSurface>
  );
}
