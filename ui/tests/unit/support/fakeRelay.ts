// The cloud service's live-sharing relay as a real WebSocket server on a loopback port
// (shared with the end-to-end runs).
export { FakeRelay, type RelayConnection } from "../../shared/fakeRelay.mjs";
