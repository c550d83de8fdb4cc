// One signed-in page against the cloud double and the in-memory library: stores reset,
// console lines captured, the cloud origin pointed at the double.
import { useDialogStore } from "../../../src/stores/dialogStore";
import { afterEach, beforeEach, vi } from "vitest";
import { useCurrentUser } from "../../../src/stores/currentUser";
import { useHostStore } from "../../../src/stores/hostStore";
import { useKeyStore } from "../../../src/stores/keyStore";
import { useSessionStore } from "../../../src/stores/sessionStore";
import { useSnippetStore } from "../../../src/stores/snippetStore";
import { useWorkspaceStore } from "../../../src/stores/workspaceStore";
import { FakeCloud } from "./fakeCloud";
import { FakeLibrary } from "./fakeLibrary";

export interface SyncFixture {
  cloud: FakeCloud;
  lib: FakeLibrary;
  /** Console lines as "level: first argument [second argument]". */
  logs: string[];
}

function line(level: string, args: unknown[]): string {
  return [`${level}:`, ...args.map((a) => (a instanceof Error ? a.message : String(a)))].join(" ");
}

export function resetStores(): void {
  for (const store of [
    useCurrentUser,
    useHostStore,
    useKeyStore,
    useSnippetStore,
    useSessionStore,
    useWorkspaceStore,
    useDialogStore,
  ]) {
    store.setState(store.getInitialState(), true);
  }
}

/** Registers the hooks; the returned object is refreshed before each test. */
export function useSyncFixture(): SyncFixture {
  const fx = { cloud: new FakeCloud(), lib: new FakeLibrary(), logs: [] } as SyncFixture;
  // A fresh service on its own port for each test: a request that an ended test had under way
  // reaches the closed port, never the next test's records.
  beforeEach(async () => {
    fx.cloud = await new FakeCloud().start();
    fx.lib = new FakeLibrary().install();
    fx.logs = [];
    localStorage.clear();
    resetStores();
    vi.stubEnv("CLOUD_API_URL", fx.cloud.url);
    for (const level of ["log", "warn", "error"] as const) {
      vi.spyOn(console, level).mockImplementation((...args) => void fx.logs.push(line(level, args)));
    }
  });
  afterEach(async () => {
    // Syncs a test started without waiting end here, not inside the next test.
    fx.cloud.release();
    await useHostStore.getState().stopSyncs();
    vi.unstubAllEnvs();
    vi.restoreAllMocks();
    delete window.__TARVIX_BRIDGE__;
    await fx.cloud.stop();
  });
  return fx;
}

/** Signs a user in on the host store, with a token getter. */
export function signIn(userId = "user-1", token = "tok"): void {
  useHostStore.getState().setGetToken(async () => token);
  useHostStore.getState().setUserId(userId);
}

/**
 * Full syncs started so far in this test, by the line each writes as it starts. A store's
 * action asks for its sync before it resolves, so a count taken once an action has resolved
 * holds every sync that the action started.
 */
export function fullSyncsStarted(fx: SyncFixture): number {
  return fx.logs.filter((l) => l.startsWith("log: [Sync] Starting 2-way")).length;
}
