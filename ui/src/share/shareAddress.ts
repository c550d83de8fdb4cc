// Where the relay's socket for a room lives.
import { cloudApiBaseUrl } from "../api/cloudSync";

export type ShareRole = "host" | "guest";

/** The room's socket address on the cloud service, with the socket scheme for its web scheme. */
export function shareSocketUrl(code: string, role: ShareRole, baseUrl: string = cloudApiBaseUrl()) {
  const base = baseUrl.replace(/^http:\/\//i, "ws://").replace(/^https:\/\//i, "wss://");
  const room = encodeURIComponent(code.trim().toUpperCase());
  return `${base}/v1/realtime/sessions/${room}?role=${role}`;
}
