// The pane of an SSH session: statistics bar, sharing controls floating at its top right,
// terminal wired to the backend, error overlay.
import { useEffect, useRef, useState } from "react";
import { createHostShare, type HostShare, type HostShareState } from "../../share/hostShare";
import { useSessionStore } from "../../stores/sessionStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { StatsBar } from "../Telemetry/StatsBar";
import "./Terminal.css";
import { currentToken } from "../../stores/currentUser";
import { ShareControls } from "./ShareControls";
import { useSessionEvents } from "./useSessionEvents";
import { useTerminal } from "./useTerminal";

export function TerminalPane({ sessionId }: { sessionId: string }) {
  const entry = useSessionStore((s) => s.sessions[sessionId]);
  const isActive = useWorkspaceStore((s) => s.activeSessionId === sessionId);
  const activate = () => useWorkspaceStore.getState().setActiveSession(sessionId);

  const shareRef = useRef<HostShare | null>(null);
  const [share, setShare] = useState<HostShareState>({ sharing: false, code: null, mode: "view-only" });
  useEffect(() => {
    const controller = createHostShare({ sessionId, getToken: currentToken, onChange: setShare });
    shareRef.current = controller;
    setShare(controller.state);
    return () => {
      controller.dispose();
      shareRef.current = null;
    };
  }, [sessionId]);

  const { containerRef, writeOutput } = useTerminal(sessionId, "ssh", isActive, {
    onData: (text) => useSessionStore.getState().sendInput(sessionId, text),
    onResize: (cols, rows) => useSessionStore.getState().resizeTerminal(sessionId, cols, rows),
    onFocus: activate,
  });

  useSessionEvents(sessionId, {
    onOutput: (data) => {
      // The pane's own terminal first, then the room.
      const written = writeOutput(data);
      shareRef.current?.forwardOutput(data);
      return written;
    },
    onStatus: (e) => useSessionStore.getState().updateStatus(e.session_id, e.status, e.error),
  });

  // A new session in a new tab; this pane stays as it is. A failure to start is the store's.
  const retry = () => {
    if (entry)
      void useSessionStore
        .getState()
        .connect(entry.host_id)
        .catch(() => undefined);
  };

  return (
    <div className={`terminal-pane${isActive ? " terminal-pane--active" : ""}`} onClick={activate}>
      <StatsBar sessionId={sessionId} />
      <ShareControls
        share={share}
        onToggle={() => (share.sharing ? shareRef.current?.stop() : void shareRef.current?.start())}
        onPickMode={(mode) => shareRef.current?.setMode(mode)}
      />
      <div className="terminal-pane__body">
        <div className="terminal-pane__screen" ref={containerRef} data-testid="terminal-screen" />
        {entry?.error && (
          <div className="terminal-pane__overlay" role="alert">
            <div className="terminal-pane__overlay-box">
              <h3>Connection Failed</h3>
              <p>{entry.error}</p>
              <button type="button" onClick={retry}>
                Retry Connection
              </button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
