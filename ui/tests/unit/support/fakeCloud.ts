// The cloud service's sync API on a loopback port (shared with the end-to-end runs).
export { FakeCloud } from "../../shared/fakeCloud.mjs";
