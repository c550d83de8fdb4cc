// The host pane's sharing controls: while sharing, "Live", the room code and the mode in force
// beside it; always the button that starts or stops the share.
import { useSteppedPulse } from "../common/useSteppedPulse";
import { SHARE_MODE_LABELS, type HostShareState, type ShareMode } from "../../share/hostShare";

const MODES = Object.keys(SHARE_MODE_LABELS) as ShareMode[];

/** The mode selector. The label is drawn from the mode in force: a native selector picked
 *  through its popup can go on drawing the mode it had until it is drawn for another reason. */
function ShareModePicker({ mode, onPick }: { mode: ShareMode; onPick: (mode: ShareMode) => void }) {
  return (
    <span className="share-mode">
      <span className="share-mode__label" aria-hidden="true">
        {SHARE_MODE_LABELS[mode]}
      </span>
      <select aria-label="Share mode" value={mode} onChange={(e) => onPick(e.target.value as ShareMode)}>
        {MODES.map((m) => (
          <option key={m} value={m}>
            {SHARE_MODE_LABELS[m]}
          </option>
        ))}
      </select>
    </span>
  );
}

export interface ShareControlsProps {
  share: HostShareState;
  /** "Share Session" or "Stop Sharing" was pressed. */
  onToggle: () => void;
  onPickMode: (mode: ShareMode) => void;
}

export function ShareControls({ share, onToggle, onPickMode }: ShareControlsProps) {
  const liveDot = useSteppedPulse<HTMLSpanElement>(share.sharing);
  return (
    <div className="share-controls">
      {share.sharing && (
        <div className="share-controls__live">
          <span className="live-dot" ref={liveDot} />
          <span>Live</span>
          <span className="share-controls__label">Code:</span>
          <code className="share-controls__code">{share.code}</code>
          <ShareModePicker mode={share.mode} onPick={onPickMode} />
        </div>
      )}
      <button type="button" className="share-controls__button" onClick={onToggle}>
        {share.sharing ? "Stop Sharing" : "Share Session"}
      </button>
    </div>
  );
}
