// The host side of live sharing for one SSH pane: room, output out, guest input in.
import type { TokenGetter } from "../api/cloudSync";
import { IpcClient } from "../ipc/IpcClient";
import { useUIStore } from "../stores/uiStore";
import { bytesPayload, GUEST_INPUT, payloadBytes, SSH_OUTPUT } from "./frames";
import { generateShareCode } from "./shareCode";
import { openShareSocket, type ShareSocket, type ShareSocketOptions } from "./shareSocket";
import { sessionToken } from "./sessionToken";

export type ShareMode = "view-only" | "full-access";

export const SHARE_MODE_LABELS: Record<ShareMode, string> = {
  "view-only": "View Only",
  "full-access": "Full Access",
};

export interface HostShareState {
  sharing: boolean;
  code: string | null;
  mode: ShareMode;
}

export interface HostShare {
  readonly state: HostShareState;
  /** Opens a room under a fresh code; without a session token sends the user to sign in. */
  start(): Promise<void>;
  /** Leaves the room: forgets the code and closes the socket. */
  stop(): void;
  setMode(mode: ShareMode): void;
  /** Forwards one output chunk of the session to the room while sharing. */
  forwardOutput(data: Uint8Array): void;
  /** Ends the share for good, as when the pane goes away. */
  dispose(): void;
}

export interface HostShareOptions extends ShareSocketOptions {
  sessionId: string;
  getToken: TokenGetter;
  /** Hears every change of the state. */
  onChange?: (state: HostShareState) => void;
}

/** The share controller of one pane; starts not sharing, and every share starts in "view-only". */
export function createHostShare(options: HostShareOptions): HostShare {
  let state: HostShareState = { sharing: false, code: null, mode: "view-only" };
  let socket: ShareSocket | null = null;
  let starting = false;
  let disposed = false;

  const update = (change: Partial<HostShareState>) => {
    state = { ...state, ...change };
    options.onChange?.(state);
  };
  const leave = () => {
    socket = null;
    update({ sharing: false, code: null });
  };
  const takeGuestInput = (event: string, payload: unknown) => {
    if (event !== GUEST_INPUT || state.mode !== "full-access") return;
    const bytes = payloadBytes(payload);
    if (bytes) void IpcClient.sendTerminalInput(options.sessionId, bytes).catch(() => undefined);
  };

  return {
    get state() {
      return state;
    },
    async start() {
      if (state.sharing || starting || disposed) return;
      starting = true;
      const token = await sessionToken(options.getToken);
      starting = false;
      if (disposed || state.sharing) return;
      if (!token) {
        useUIStore.getState().openDrawer("auth");
        return;
      }
      const code = generateShareCode();
      // Each room starts in View Only: whoever joins a new room types only once the host allows it.
      update({ sharing: true, code, mode: "view-only" });
      const opened = openShareSocket(
        code,
        "host",
        token,
        {
          onMessage: takeGuestInput,
          onClose: () => {
            if (socket === opened) leave();
          },
        },
        options,
      );
      socket = opened;
    },
    stop() {
      const s = socket;
      if (!state.sharing && !s) return;
      leave();
      s?.close();
    },
    setMode(mode) {
      update({ mode });
    },
    forwardOutput(data) {
      if (state.sharing) socket?.send(SSH_OUTPUT, bytesPayload(data));
    },
    dispose() {
      disposed = true;
      socket?.close();
      socket = null;
    },
  };
}
