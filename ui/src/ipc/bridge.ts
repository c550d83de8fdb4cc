// The window shell's call bridge as the page sees it. Every call and event of the page
// goes through here, so the bridge's shape is interpreted in one place.

export type Unlisten = () => void;

/** What the shell delivers to an event handler. */
export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

/** A handler that answers with a promise has taken the event once the promise settles. */
export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void | Promise<void>;

/** How a call takes its answer. A long array answer crosses in parts: `eachPart`, when given, sees
 *  the items of each part (of the whole answer, when it came in one) before they join the rest,
 *  and may change them in place. */
export interface InvokeOptions {
  eachPart?: (items: unknown[]) => void;
}

/** Bytes cross compactly: an argument given as a Uint8Array reaches the command as the array of
 *  its byte values, and the bytes an event carries (`data` of "ssh-output:{id}") arrive as a
 *  Uint8Array. */
export interface TarvixBridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void> | void;
  metadata: { currentWindow: { label: string } };
}

declare global {
  interface Window {
    __TARVIX_BRIDGE__?: TarvixBridge;
  }
}

export const NO_BRIDGE = "The desktop shell is not available";

/** The bridge when the page runs inside the desktop shell, else undefined. */
export function bridge(): TarvixBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__TARVIX_BRIDGE__;
}

/** True when the page runs inside the desktop shell. */
export function hasBridge(): boolean {
  return bridge() !== undefined;
}

/** Calls a command; resolves with its JSON answer, rejects with its error text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(new Error(NO_BRIDGE));
  return (options ? b.invoke(cmd, args, options) : b.invoke(cmd, args)) as Promise<T>;
}

/** Listens to a named event; resolves with the function that stops listening. */
export function listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  const b = bridge();
  if (!b) return Promise.reject(new Error(NO_BRIDGE));
  return b.listen(event, handler as EventHandler);
}

/** Emits a named event to the native side and every web view. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  const b = bridge();
  if (!b) throw new Error(NO_BRIDGE);
  await b.emit(event, payload);
}

/** The label of the window hosting the page ("main"), or undefined outside the shell. */
export function currentWindowLabel(): string | undefined {
  return bridge()?.metadata?.currentWindow?.label;
}
