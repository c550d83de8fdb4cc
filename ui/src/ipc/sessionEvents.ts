// The output and status events of every session. The page listens to all sessions' events
// at once; a session's events are kept from the moment its `connect_ssh` answer arrives
// (the backend sends none before it) and wait for the session's pane until it listens.
import { bridge, type TarvixBridge } from "./bridge";
import { listenTo, sessionEventPrefix } from "./events";
import type { SessionInfo, SessionStatusEvent } from "./types";

export const OUTPUT_EVENT_PREFIX = sessionEventPrefix("ssh-output:{}");
export const STATUS_EVENT_PREFIX = sessionEventPrefix("ssh-status:{}");

export interface SessionEventHandlers {
  /** May answer a promise: the output counts as taken once it settles. */
  onOutput: (data: Uint8Array) => Promise<void> | void;
  onStatus: (event: SessionStatusEvent) => void;
}

type Held = { output: Uint8Array; taken: () => void } | { status: SessionStatusEvent };

interface Route {
  handlers: SessionEventHandlers | null;
  held: Held[];
}

/** Claimed sessions: their events go to their handlers, or wait for them. */
const routes = new Map<string, Route>();
let listening: Promise<void> | null = null;
/** The bridge the listeners are on; a page has one, a test may put in another. */
let listeningOn: TarvixBridge | undefined;

function release(held: Held[]): void {
  for (const h of held) if ("output" in h) h.taken();
}

function hand(handlers: SessionEventHandlers, h: Held): void {
  if ("status" in h) {
    handlers.onStatus(h.status);
    return;
  }
  Promise.resolve(handlers.onOutput(h.output)).then(h.taken, h.taken);
}

/** An event of a session nobody claimed goes nowhere. */
function arrive(sessionId: string, make: (taken: () => void) => Held): Promise<void> | undefined {
  const route = routes.get(sessionId);
  if (!route) return undefined;
  const handlers = route.handlers;
  if (handlers) return new Promise<void>((taken) => hand(handlers, make(taken)));
  return new Promise<void>((taken) => route.held.push(make(taken)));
}

/** Starts listening to every session's events, once; settles when the listeners are in place. */
export function listenToSessions(): Promise<void> {
  if (listening && listeningOn === bridge()) return listening;
  listeningOn = bridge();
  listening = Promise.all([
    listenTo("ssh-output:{}", (e) => {
      const data = e.payload?.data;
      if (!data) return;
      return arrive(e.event.slice(OUTPUT_EVENT_PREFIX.length), (taken) => ({ output: data, taken }));
    }),
    listenTo("ssh-status:{}", (e) => {
      if (!e.payload) return;
      const status = e.payload;
      return arrive(e.event.slice(STATUS_EVENT_PREFIX.length), (taken) => {
        taken();
        return { status };
      });
    }),
  ]).then(
    () => undefined,
    () => {
      listening = null;
    },
  );
  return listening;
}

function claim(sessionId: string): Route {
  let route = routes.get(sessionId);
  if (!route) {
    route = { handlers: null, held: [] };
    routes.set(sessionId, route);
  }
  return route;
}

/** Asks for a connection with `connect`; every event of the session it answers is kept for the session's handlers. */
export async function connectWithEvents(connect: () => Promise<SessionInfo>): Promise<SessionInfo> {
  await listenToSessions();
  const info = await connect();
  claim(info.id);
  return info;
}

/** Hands the session's events to `handlers`, those held first; answers the function that stops it. */
export function subscribeSession(sessionId: string, handlers: SessionEventHandlers): () => void {
  void listenToSessions();
  const route = claim(sessionId);
  route.handlers = handlers;
  const held = route.held;
  route.held = [];
  for (const h of held) hand(handlers, h);
  return () => {
    if (routes.get(sessionId) === route && route.handlers === handlers) route.handlers = null;
  };
}

/** The session is gone from the page: its events are no longer kept. */
export function releaseSession(sessionId: string): void {
  const route = routes.get(sessionId);
  routes.delete(sessionId);
  if (route) release(route.held);
}
