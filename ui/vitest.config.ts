import { defineConfig } from "vitest/config";

// Time limits that only a fault misses, also on a busy machine.
const LIMIT_MS = 60_000;

export default defineConfig({
  test: {
    environment: "jsdom",
    include: ["tests/unit/**/*.test.ts"],
    setupFiles: ["tests/unit/support/setup.ts"],
    testTimeout: LIMIT_MS,
    hookTimeout: LIMIT_MS,
  },
});
