// Waits of the unit tests end at a limit that only a fault misses, also on a busy machine:
// vi.waitFor's own default is one second.
import { vi } from "vitest";

const WAIT_LIMIT_MS = 20_000;
const waitFor = vi.waitFor;

vi.waitFor = ((callback, options) =>
  waitFor(
    callback,
    typeof options === "number" ? options : { timeout: WAIT_LIMIT_MS, ...options },
  )) as typeof vi.waitFor;
