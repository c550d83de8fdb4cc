// The pane of a joined shared session: a header bar and a terminal that only fits itself.
import { useSessionStore } from "../../stores/sessionStore";
import "./Terminal.css";
import { useTerminal } from "./useTerminal";

export function GuestTerminalPane({ sessionId }: { sessionId: string }) {
  const entry = useSessionStore((s) => s.sessions[sessionId]);
  const isActive = useSessionStore((s) => s.activeSessionId === sessionId);
  const { containerRef } = useTerminal(sessionId, "guest", isActive, {
    onData: () => undefined,
  });
  if (!entry) return null;
  return (
    <div className="terminal-pane">
      <div className="guest-pane__header">
        <span className="live-dot animate-pulse" />
        LIVE PAIR DEBUGGING (GUEST)
      </div>
      <div className="terminal-pane__body">
        <div className="terminal-pane__screen" ref={containerRef} data-testid="terminal-screen" />
        {entry.error && (
          <div className="terminal-pane__overlay" role="alert">
            <div className="terminal-pane__overlay-box">
              <h3>Disconnected</h3>
              <p>{entry.error}</p>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
