// The pane of an SSH session: statistics bar, terminal wired to the backend, error overlay.
import { IpcClient } from "../../ipc/IpcClient";
import { useSessionStore } from "../../stores/sessionStore";
import { StatsBar } from "../Telemetry/StatsBar";
import "./Terminal.css";
import { useSessionEvents } from "./useSessionEvents";
import { useTerminal, utf8Bytes } from "./useTerminal";

export function TerminalPane({ sessionId }: { sessionId: string }) {
  const entry = useSessionStore((s) => s.sessions[sessionId]);
  const isActive = useSessionStore((s) => s.activeSessionId === sessionId);
  const activate = () => useSessionStore.getState().setActiveSession(sessionId);

  const { containerRef, terminalRef } = useTerminal(sessionId, "ssh", isActive, {
    onData: (text) => void IpcClient.sendTerminalInput(sessionId, utf8Bytes(text)).catch(() => undefined),
    onResize: (cols, rows) => void IpcClient.resizeTerminal(sessionId, cols, rows).catch(() => undefined),
    onFocus: activate,
  });

  useSessionEvents(sessionId, {
    onOutput: (data) => terminalRef.current?.write(new Uint8Array(data)),
    onStatus: (e) => useSessionStore.getState().updateStatus(e.session_id, e.status, e.error),
  });

  const retry = () => void useSessionStore.getState().connect(entry.host_id).catch(() => undefined);

  return (
    <div className={`terminal-pane${isActive ? " terminal-pane--active" : ""}`} onClick={activate}>
      <StatsBar sessionId={sessionId} />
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
