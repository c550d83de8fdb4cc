// The session engine's host-key questions, queued in arrival order, and the way to answer them.
// A question whose connection attempt has ended without an answer leaves the queue: its
// session's pane shows why. So does one the backend withdraws.
import { useCallback, useEffect, useState } from "react";
import { type BridgeEventName, listenTo } from "../ipc/events";
import { IpcClient } from "../ipc/IpcClient";
import type { HostKeyVerifyEvent } from "../ipc/types";
import { isInsideShell } from "../platform/isInsideShell";
import { useSessionStore, type SessionEntry } from "../stores/sessionStore";

export const HOST_KEY_VERIFY_EVENT = "ssh-host-key-verify" satisfies BridgeEventName;
export const HOST_KEY_WITHDRAWN_EVENT = "ssh-host-key-withdrawn" satisfies BridgeEventName;

export interface HostKeyRequests {
  /** The oldest unanswered question, or undefined. */
  request: HostKeyVerifyEvent | undefined;
  /** Takes the question off the queue and sends the user's answer. */
  answer: (request: HostKeyVerifyEvent, trust: boolean) => void;
}

interface Question {
  request: HostKeyVerifyEvent;
  /** The session store has held the question's session. */
  seen: boolean;
}

/**
 * The questions still open: a question whose session the store held and no longer holds,
 * or whose session has ended, is over. A question may come before its session is stored.
 */
export function openQuestions(queue: Question[], sessions: Record<string, SessionEntry>): Question[] {
  let changed = false;
  const open: Question[] = [];
  for (const q of queue) {
    const entry = sessions[q.request.session_id];
    const over = entry ? entry.status === "disconnected" : q.seen;
    if (over || (entry && !q.seen)) changed = true;
    if (!over) open.push(entry && !q.seen ? { ...q, seen: true } : q);
  }
  return changed ? open : queue;
}

/** Listens while mounted, inside the shell only. */
export function useHostKeyRequests(): HostKeyRequests {
  const [queue, setQueue] = useState<Question[]>([]);

  useEffect(() => useSessionStore.subscribe(({ sessions }) => setQueue((q) => openQuestions(q, sessions))), []);

  useEffect(() => {
    if (!isInsideShell()) return;
    let gone = false;
    const unlisten: (() => void)[] = [];
    const keep = (stop: () => void) => (gone ? stop() : unlisten.push(stop));
    const failed = (error: unknown) => console.error("Failed to listen for host key verification:", error);
    listenTo(HOST_KEY_VERIFY_EVENT, (event) =>
      setQueue((q) =>
        openQuestions([...q, { request: event.payload, seen: false }], useSessionStore.getState().sessions),
      ),
    ).then(keep, failed);
    listenTo(HOST_KEY_WITHDRAWN_EVENT, (event) =>
      setQueue((q) => q.filter((r) => r.request.request_id !== event.payload.request_id)),
    ).then(keep, failed);
    return () => {
      gone = true;
      unlisten.forEach((stop) => stop());
    };
  }, []);

  const answer = useCallback((request: HostKeyVerifyEvent, trust: boolean) => {
    setQueue((q) => q.filter((r) => r.request !== request));
    IpcClient.respondHostKeyVerification(request.request_id, trust).catch((error) =>
      console.error("Failed to send host key verification response:", error),
    );
  }, []);

  return { request: queue[0]?.request, answer };
}
