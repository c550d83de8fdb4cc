// The status dot of a host row, from the session store.
import type { SessionEntry } from "../../stores/sessionStore";

export type HostDot = "idle" | "connecting" | "connected" | "offline";

/** The host's first session (insertion order) decides: none is idle, one not connecting or connected is offline. */
export function hostDot(
  hostId: string,
  sessions: Record<string, SessionEntry>,
  connecting: ReadonlySet<string>,
): HostDot {
  const session = Object.values(sessions).find((s) => s.host_id === hostId);
  if (!session) return "idle";
  if (connecting.has(session.id) || session.status === "connecting") return "connecting";
  return session.status === "connected" ? "connected" : "offline";
}
