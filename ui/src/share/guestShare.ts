// The guest side of live sharing for one joined pseudo-session: output in, keystrokes out.
import type { TokenGetter } from "../api/cloudSync";
import type { SessionStatus } from "../ipc/types";
import { useSessionStore } from "../stores/sessionStore";
import { GUEST_INPUT, HOST_DISCONNECTED, payloadBytes, SSH_OUTPUT } from "./frames";
import { sessionToken } from "./sessionToken";
import { CONNECTION_LOST, openShareSocket, type ShareSocket, type ShareSocketOptions } from "./shareSocket";

export const SIGN_IN_TO_JOIN = "Please sign in to join a live Pair Debugging session";
export const HOST_ENDED = "Host ended the shared session";

export interface GuestShare {
  /** Sends one keystroke text of the guest's terminal to the host. */
  sendInput(text: string): void;
  /** Leaves the room; nothing more is reported. */
  close(): void;
}

export interface GuestShareOptions extends ShareSocketOptions {
  /** The pseudo-session's id in the session store. */
  sessionId: string;
  code: string;
  getToken: TokenGetter;
  /** Writes output bytes of the host's session to the guest's terminal. */
  onOutput: (data: Uint8Array) => void;
}

/** Joins the room and reports the pseudo-session's status to the session store. */
export function joinShare(options: GuestShareOptions): GuestShare {
  let socket: ShareSocket | null = null;
  let closed = false;

  const report = (status: SessionStatus, error?: string) => {
    if (!closed) useSessionStore.getState().updateStatus(options.sessionId, status, error);
  };
  const onMessage = (event: string, payload: unknown) => {
    if (event === SSH_OUTPUT) {
      const bytes = payloadBytes(payload);
      if (bytes) options.onOutput(bytes);
    } else if (event === HOST_DISCONNECTED) {
      report("disconnected", HOST_ENDED);
    }
  };

  void sessionToken(options.getToken).then((token) => {
    if (closed) return;
    if (!token) return report("disconnected", SIGN_IN_TO_JOIN);
    socket = openShareSocket(
      options.code,
      "guest",
      token,
      {
        onOpen: () => report("connected"),
        onMessage,
        onError: () => report("disconnected", CONNECTION_LOST),
        onClose: (text) => report("disconnected", text),
      },
      options,
    );
  });

  return {
    sendInput(text) {
      socket?.send(GUEST_INPUT, { data: text });
    },
    close() {
      closed = true;
      socket?.close();
    },
  };
}
