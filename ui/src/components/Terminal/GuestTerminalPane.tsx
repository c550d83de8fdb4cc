// The pane of a joined shared session: a header bar and a terminal that only fits itself.
import { useEffect, useRef } from "react";
import { joinShare, type GuestShare } from "../../share/guestShare";
import { useSessionStore } from "../../stores/sessionStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { useSteppedPulse } from "../common/useSteppedPulse";
import { currentToken } from "../../stores/currentUser";
import "./Terminal.css";
import { useTerminal } from "./useTerminal";

export function GuestTerminalPane({ sessionId }: { sessionId: string }) {
  const entry = useSessionStore((s) => s.sessions[sessionId]);
  const isActive = useWorkspaceStore((s) => s.activeSessionId === sessionId);
  const guestRef = useRef<GuestShare | null>(null);
  const { containerRef, writeOutput } = useTerminal(sessionId, "guest", isActive, {
    // Only the host's terminal answers its server's queries: the guest sends the person's input.
    onData: (text, byPerson) => {
      if (byPerson) guestRef.current?.sendInput(text);
    },
  });
  const code = entry?.share_code ?? "";
  const liveDot = useSteppedPulse<HTMLSpanElement>(entry !== undefined);
  useEffect(() => {
    const guest = joinShare({
      sessionId,
      code,
      getToken: currentToken,
      onOutput: (data) => void writeOutput(data),
    });
    guestRef.current = guest;
    return () => {
      guest.close();
      guestRef.current = null;
    };
  }, [sessionId, code, writeOutput]);
  if (!entry) return null;
  return (
    <div className="terminal-pane">
      <div className="guest-pane__header">
        <span className="live-dot" ref={liveDot} />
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
