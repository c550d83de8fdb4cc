// The status dot of a host row, from the session store.
import { isConnecting, type SessionEntry } from "../../stores/sessionStore";

export type HostDot = "connecting" | "connected" | "offline";

/**
 * Any connected session of the host makes it connected; otherwise its first session decides:
 * connecting while that one connects, else offline, as is a host without any session.
 */
export function hostDot(hostId: string, sessions: Record<string, SessionEntry>): HostDot {
  const own = Object.values(sessions).filter((s) => s.host_id === hostId);
  if (own.some((s) => s.status === "connected")) return "connected";
  return isConnecting(own[0]) ? "connecting" : "offline";
}
