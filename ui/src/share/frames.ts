// The relay's frames: the JSON text of {event, payload}, payload left out when there is none.
// Bytes are a Uint8Array on the page and an array of byte values in a frame's `data`: they
// change form here, once on the way out and once on the way in.
import { utf8Bytes } from "../ipc/utf8";

export const PING = "ping";
export const PONG = "pong";
export const SSH_OUTPUT = "ssh-output";
export const GUEST_INPUT = "guest-input";
export const HOST_DISCONNECTED = "host-disconnected";

export interface Frame {
  event: string;
  payload?: unknown;
}

/** The frame's text; a payload of undefined leaves the key out. */
export function encodeFrame(event: string, payload?: unknown): string {
  return JSON.stringify(payload === undefined ? { event } : { event, payload });
}

/** The frame a text carries, or null when it is not JSON or names no event. */
export function decodeFrame(text: unknown): Frame | null {
  if (typeof text !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const { event, payload } = value as { event?: unknown; payload?: unknown };
  return typeof event === "string" && event ? { event, payload } : null;
}

function isByteArray(value: unknown): value is number[] {
  return Array.isArray(value) && value.every((b) => Number.isInteger(b) && b >= 0 && b <= 255);
}

/** The `data` of a payload as bytes: a non-empty text as UTF-8, a byte array as it is. */
export function payloadBytes(payload: unknown): Uint8Array | null {
  const data = (payload as { data?: unknown } | null | undefined)?.data;
  if (typeof data === "string") return data ? utf8Bytes(data) : null;
  return isByteArray(data) ? Uint8Array.from(data) : null;
}

/** The payload that carries `bytes` in a frame: {data: their byte values}. */
export function bytesPayload(bytes: Uint8Array): { data: number[] } {
  return { data: Array.from(bytes) };
}
