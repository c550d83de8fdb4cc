// The pane's two backend events of its session: output bytes and status changes.
import { useEffect, useRef } from "react";
import { subscribeSession, type SessionEventHandlers } from "../../ipc/sessionEvents";

export type { SessionEventHandlers } from "../../ipc/sessionEvents";

/** Takes the session's events while mounted, those that came before it first. */
export function useSessionEvents(sessionId: string, handlers: SessionEventHandlers): void {
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;

  useEffect(
    () =>
      subscribeSession(sessionId, {
        onOutput: (data) => handlersRef.current.onOutput(data),
        onStatus: (event) => handlersRef.current.onStatus(event),
      }),
    [sessionId],
  );
}
