// The figures of a session are polled while a view of them is shown.
import { useEffect } from "react";
import { useTelemetryStore } from "../../stores/telemetryStore";

/** Polls `sessionId` from when the caller is shown until it goes or shows another session. */
export function useSessionPolling(sessionId: string): void {
  useEffect(() => {
    useTelemetryStore.getState().startPolling(sessionId);
    return () => useTelemetryStore.getState().stopPolling(sessionId);
  }, [sessionId]);
}
