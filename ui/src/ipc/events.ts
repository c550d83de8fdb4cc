// The events between the backend and the page, named as the event table (`BridgeEvents` of
// types.ts) names them; "{}" in a name stands for the id of the session it concerns.
import { emit, type EventHandler, listen, type Unlisten } from "./bridge";
import type { BridgeEvents } from "./types";

export type BridgeEventName = keyof BridgeEvents;

/** What a session event's name holds before its session id ("ssh-status:"). */
export function sessionEventPrefix(name: BridgeEventName): string {
  const at = name.indexOf("{}");
  return at < 0 ? name : name.slice(0, at);
}

/** Listens to the event; to a session event of every session at once. */
export function listenTo<E extends BridgeEventName>(
  name: E,
  handler: EventHandler<BridgeEvents[E]>,
): Promise<Unlisten> {
  return listen<BridgeEvents[E]>(name.replace("{}", "*"), handler);
}

/** Emits the event to the native side and every web view. */
export function emitEvent<E extends BridgeEventName>(name: E, payload: BridgeEvents[E]): Promise<void> {
  return emit(name, payload);
}
