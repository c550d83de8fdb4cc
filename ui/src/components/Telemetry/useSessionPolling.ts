// The figures of a session are polled while a view of them is shown and the session runs.
import { useEffect } from "react";
import { useSessionStore } from "../../stores/sessionStore";
import { useTelemetryStore } from "../../stores/telemetryStore";

/** Polls `sessionId` while the caller is mounted, except once the session has ended. */
export function useSessionPolling(sessionId: string): void {
  // An ended session answers every remote command with a failure.
  const ended = useSessionStore((s) => s.sessions[sessionId]?.status === "disconnected");
  useEffect(() => {
    if (ended) return;
    useTelemetryStore.getState().startPolling(sessionId);
    return () => useTelemetryStore.getState().stopPolling(sessionId);
  }, [sessionId, ended]);
}
