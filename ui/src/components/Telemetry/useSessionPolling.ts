// The figures of a session are polled while a view of them is shown and the session runs.
import { useEffect } from "react";
import { useSessionStore } from "../../stores/sessionStore";
import { useTelemetryStore } from "../../stores/telemetryStore";

/** Polls `sessionId` while the caller is mounted and the session is connected. */
export function useSessionPolling(sessionId: string): void {
  // A session that has not connected, or has ended, has no remote side to ask.
  const connected = useSessionStore((s) => s.sessions[sessionId]?.status === "connected");
  useEffect(() => {
    if (!connected) return;
    useTelemetryStore.getState().startPolling(sessionId);
    return () => useTelemetryStore.getState().stopPolling(sessionId);
  }, [sessionId, connected]);
}
