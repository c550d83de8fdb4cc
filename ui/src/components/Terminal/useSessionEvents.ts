// The pane's two backend events of its session: output bytes and status changes.
import { useEffect, useRef } from "react";
import { listen, type Unlisten } from "../../ipc/bridge";
import type { SessionStatus } from "../../ipc/types";

export interface SessionOutputEvent {
  session_id: string;
  data?: number[];
}

export interface SessionStatusEvent {
  session_id: string;
  status: SessionStatus;
  error?: string | null;
}

export interface SessionEventHandlers {
  /** May answer a promise: the output counts as taken once it settles. */
  onOutput: (data: number[]) => Promise<void> | void;
  onStatus: (event: SessionStatusEvent) => void;
}

/** Listens to "ssh-output:{id}" and "ssh-status:{id}" while mounted; a late listener is removed on arrival. */
export function useSessionEvents(sessionId: string, handlers: SessionEventHandlers): void {
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;

  useEffect(() => {
    let gone = false;
    const unlisteners: Unlisten[] = [];
    const keep = (unlisten: Unlisten) => {
      if (gone) unlisten();
      else unlisteners.push(unlisten);
    };
    listen<SessionOutputEvent>(`ssh-output:${sessionId}`, (e) =>
      e.payload?.data ? handlersRef.current.onOutput(e.payload.data) : undefined,
    )
      .then(keep)
      .catch(() => undefined);
    listen<SessionStatusEvent>(`ssh-status:${sessionId}`, (e) => handlersRef.current.onStatus(e.payload))
      .then(keep)
      .catch(() => undefined);
    return () => {
      gone = true;
      for (const unlisten of unlisteners) unlisten();
    };
  }, [sessionId]);
}
