// What each session still setting up waits for from its server ("ssh-waiting:{id}"), kept
// until the session's next status change.
import { create } from "zustand";
import { bridge, type TarvixBridge } from "../ipc/bridge";
import { listenTo, sessionEventPrefix } from "../ipc/events";

const WAITING_PREFIX = sessionEventPrefix("ssh-waiting:{}");
const STATUS_PREFIX = sessionEventPrefix("ssh-status:{}");

interface SessionWaitState {
  /** By session id. */
  waitingFor: Record<string, string>;
}

export const useSessionWaitStore = create<SessionWaitState>(() => ({ waitingFor: {} }));

function keep(sessionId: string, text: string | undefined): void {
  useSessionWaitStore.setState((s) => {
    const waitingFor = { ...s.waitingFor };
    if (text === undefined) delete waitingFor[sessionId];
    else waitingFor[sessionId] = text;
    return { waitingFor };
  });
}

let listening: Promise<void> | null = null;
/** The bridge the listeners are on; a page has one, a test may put in another. */
let listeningOn: TarvixBridge | undefined;

/** Starts listening to every session's waits, once. */
export function listenToWaits(): void {
  if (listening && listeningOn === bridge()) return;
  listeningOn = bridge();
  listening = Promise.all([
    listenTo("ssh-waiting:{}", (e) => {
      if (e.payload) keep(e.event.slice(WAITING_PREFIX.length), e.payload.waiting_for);
    }),
    listenTo("ssh-status:{}", (e) => {
      const sessionId = e.event.slice(STATUS_PREFIX.length);
      if (sessionId in useSessionWaitStore.getState().waitingFor) keep(sessionId, undefined);
    }),
  ]).then(
    () => undefined,
    () => {
      listening = null;
    },
  );
}
