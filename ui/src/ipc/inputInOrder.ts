// A session's keystrokes reach the backend in the order they were typed. The backend runs each
// call on a pool of workers, so two calls in flight for one session could be written in either
// order: a session has at most one call in flight, and what is typed meanwhile goes out in one
// call after it.
import { IpcClient } from "./IpcClient";

export type SendBytes = (sessionId: string, data: number[]) => Promise<unknown>;

export function inputInOrder(send: SendBytes): (sessionId: string, data: number[]) => void {
  // Per session with a call in flight: the bytes typed since it went out.
  const waiting = new Map<string, number[]>();

  const sendNow = (sessionId: string, data: number[]) => {
    waiting.set(sessionId, []);
    void send(sessionId, data)
      .catch(() => undefined)
      .then(() => {
        const next = waiting.get(sessionId) ?? [];
        if (next.length > 0) sendNow(sessionId, next);
        else waiting.delete(sessionId);
      });
  };

  return (sessionId, data) => {
    const pending = waiting.get(sessionId);
    if (pending) pending.push(...data);
    else sendNow(sessionId, data);
  };
}

/** The one sender of terminal input: the user's keys and a guest's share one order per session. */
export const sendTerminalInput = inputInOrder((sessionId, data) => IpcClient.sendTerminalInput(sessionId, data));
