// The status dot of a host row, from the session store.
import { isConnecting, type SessionEntry } from "../../stores/sessionStore";

export type HostDot = "idle" | "connecting" | "connected" | "offline";

/**
 * The best state among the host's live sessions: any connected one makes it connected, else
 * any still connecting makes it connecting; sessions that all ended are offline, none is idle.
 */
export function hostDot(hostId: string, sessions: Record<string, SessionEntry>): HostDot {
  const own = Object.values(sessions).filter((s) => s.host_id === hostId);
  if (own.length === 0) return "idle";
  if (own.some((s) => s.status === "connected")) return "connected";
  if (own.some(isConnecting)) return "connecting";
  return "offline";
}
