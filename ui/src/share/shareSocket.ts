// One socket to a relay room: subprotocol login, keep-alive pings, frames in and out.
import { decodeFrame, encodeFrame, PING, PONG } from "./frames";
import { shareSocketUrl, type ShareRole } from "./shareAddress";

export const AUTH_SUBPROTOCOL = "tarvix-auth";
export const CONNECTION_LOST = "Connection to host lost";
export const PING_INTERVAL_MS = 25_000;

export interface ShareHandlers {
  onOpen?: () => void;
  onMessage?: (event: string, payload: unknown) => void;
  onError?: (error: Event) => void;
  onClose?: (text: string) => void;
}

export interface ShareSocket {
  /** Sends the frame while the socket is open; at any other time it is dropped. */
  send(event: string, payload?: unknown): void;
  /** Closes the socket; no `onClose` follows. */
  close(): void;
}

export interface ShareSocketOptions {
  baseUrl?: string;
  pingIntervalMs?: number;
}

/** Opens the room's socket; handlers hear of its opening, frames, errors and an unasked end. */
export function openShareSocket(
  code: string,
  role: ShareRole,
  token: string,
  handlers: ShareHandlers,
  options: ShareSocketOptions = {},
): ShareSocket {
  let closedByPage = false;
  let ended = false;
  let ping: ReturnType<typeof setInterval> | undefined;
  let socket: WebSocket | null = null;

  const stopPing = () => {
    if (ping !== undefined) clearInterval(ping);
    ping = undefined;
  };
  const send = (event: string, payload?: unknown) => {
    if (socket?.readyState === WebSocket.OPEN) socket.send(encodeFrame(event, payload));
  };
  const end = () => {
    stopPing();
    if (ended) return;
    ended = true;
    if (!closedByPage) handlers.onClose?.(CONNECTION_LOST);
  };

  try {
    socket = new WebSocket(shareSocketUrl(code, role, options.baseUrl), [AUTH_SUBPROTOCOL, token]);
  } catch (error) {
    // An address or token the web view refuses ends the socket before it exists.
    queueMicrotask(() => {
      if (closedByPage) return;
      handlers.onError?.(new ErrorEvent("error", { error }));
      end();
    });
  }

  if (socket) {
    socket.onopen = () => {
      if (closedByPage) return;
      ping = setInterval(() => send(PING), options.pingIntervalMs ?? PING_INTERVAL_MS);
      handlers.onOpen?.();
    };
    socket.onmessage = (message) => {
      const frame = decodeFrame(message.data);
      if (!frame || frame.event === PONG || closedByPage) return;
      handlers.onMessage?.(frame.event, frame.payload);
    };
    socket.onerror = (error) => {
      if (!closedByPage) handlers.onError?.(error);
    };
    socket.onclose = end;
  }

  return {
    send,
    close() {
      closedByPage = true;
      stopPing();
      const s = socket;
      if (s && (s.readyState === WebSocket.OPEN || s.readyState === WebSocket.CONNECTING)) s.close();
    },
  };
}
