// One pane of a layout: the guest pane for a shared session, else the SSH terminal pane.
import { useSessionStore } from "../../stores/sessionStore";
import { GuestTerminalPane } from "./GuestTerminalPane";
import { TerminalPane } from "./TerminalPane";

export function PaneView({ sessionId }: { sessionId: string }) {
  const entry = useSessionStore((s) => s.sessions[sessionId]);
  if (!entry) return null;
  return (
    <div className="pane-view">
      {entry.is_shared ? <GuestTerminalPane sessionId={sessionId} /> : <TerminalPane sessionId={sessionId} />}
    </div>
  );
}
