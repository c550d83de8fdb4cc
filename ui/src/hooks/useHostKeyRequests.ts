// The session engine's host-key questions, queued in arrival order, and the way to answer them.
import { useCallback, useEffect, useState } from "react";
import { listen } from "../ipc/bridge";
import { IpcClient } from "../ipc/IpcClient";
import type { HostKeyVerifyEvent } from "../ipc/types";
import { isInsideShell } from "../isInsideShell";

export const HOST_KEY_VERIFY_EVENT = "ssh-host-key-verify";

export interface HostKeyRequests {
  /** The oldest unanswered question, or undefined. */
  request: HostKeyVerifyEvent | undefined;
  /** Takes the question off the queue and sends the user's answer. */
  answer: (request: HostKeyVerifyEvent, trust: boolean) => void;
}

/** Listens while mounted, inside the shell only. */
export function useHostKeyRequests(): HostKeyRequests {
  const [queue, setQueue] = useState<HostKeyVerifyEvent[]>([]);

  useEffect(() => {
    if (!isInsideShell()) return;
    let gone = false;
    let unlisten: (() => void) | undefined;
    listen<HostKeyVerifyEvent>(HOST_KEY_VERIFY_EVENT, (event) => setQueue((q) => [...q, event.payload])).then(
      (stop) => (gone ? stop() : (unlisten = stop)),
      (error) => console.error("Failed to listen for host key verification:", error),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  const answer = useCallback((request: HostKeyVerifyEvent, trust: boolean) => {
    setQueue((q) => q.filter((r) => r !== request));
    IpcClient.respondHostKeyVerification(request.request_id, trust).catch((error) =>
      console.error("Failed to send host key verification response:", error),
    );
  }, []);

  return { request: queue[0], answer };
}
