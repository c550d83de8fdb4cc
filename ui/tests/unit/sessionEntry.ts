// A session entry for tests: connected, of host "host-{id}", named after its id.
import type { SessionEntry } from "../../src/stores/sessionStore";

export function sessionEntry(id: string, extra: Partial<SessionEntry> = {}): SessionEntry {
  return {
    id,
    host_id: `host-${id}`,
    hostname: `${id}.test`,
    name: id,
    status: "connected",
    require_biometrics: false,
    tunnel_type: "none",
    error: null,
    ...extra,
  };
}
