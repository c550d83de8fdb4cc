// The session engine's host-key questions, queued in arrival order, and the way to answer them.
// A question stays until it is answered or the backend withdraws it (its session was closed):
// one whose connection attempt has ended meanwhile still takes a late answer.
import { useCallback, useEffect, useState } from "react";
import { type BridgeEventName, listenTo } from "../ipc/events";
import { IpcClient } from "../ipc/IpcClient";
import type { HostKeyVerifyEvent } from "../ipc/types";
import { isInsideShell } from "../platform/isInsideShell";

export const HOST_KEY_VERIFY_EVENT = "ssh-host-key-verify" satisfies BridgeEventName;
export const HOST_KEY_WITHDRAWN_EVENT = "ssh-host-key-withdrawn" satisfies BridgeEventName;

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
    const unlisten: (() => void)[] = [];
    const keep = (stop: () => void) => (gone ? stop() : unlisten.push(stop));
    const failed = (error: unknown) => console.error("Failed to listen for host key verification:", error);
    listenTo(HOST_KEY_VERIFY_EVENT, (event) => setQueue((q) => [...q, event.payload])).then(keep, failed);
    listenTo(HOST_KEY_WITHDRAWN_EVENT, (event) =>
      setQueue((q) => q.filter((r) => r.request_id !== event.payload.request_id)),
    ).then(keep, failed);
    return () => {
      gone = true;
      unlisten.forEach((stop) => stop());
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
