// When full syncs run: one at a time, and every sync asked for meanwhile folds into one
// follow-up run. A run can be stopped before its next step (a user switch stops the runs of
// the previous user).
import type { TokenGetter } from "../api/cloudSync";
import { runFullSync, SyncStopped, type FullSyncHooks } from "./fullSync";

/** How long the sync indicator stays on after a sync has ended. */
export const SYNC_INDICATOR_HOLD_MS = 800;

/** What a run needs of the stores; the scheduler adds the stop check and the signal. */
export type StoreHooks = Omit<FullSyncHooks, "stillCurrent" | "signal">;

export interface SyncScheduler {
  /** Runs a sync now, or folds it into the follow-up run; resolves once the run that serves it has ended. */
  request: (userId: string, getToken: TokenGetter | null) => Promise<void>;
  /** Stops the running and the waiting sync of any user but this one. */
  stopOthersThan: (userId: string | null) => void;
  /** Stops the running and the waiting sync; resolves once both have ended. */
  stopAll: () => Promise<void>;
}

/** One full sync, running or waiting to run after the one that runs. */
interface SyncRun {
  userId: string;
  getToken: TokenGetter | null;
  stopped: boolean;
  controller: AbortController;
  done: Promise<void>;
  finish: () => void;
}

function newRun(userId: string, getToken: TokenGetter | null): SyncRun {
  let finish = () => {};
  const done = new Promise<void>((resolve) => (finish = resolve));
  return { userId, getToken, stopped: false, controller: new AbortController(), done, finish };
}

function stop(run: SyncRun | null): void {
  if (!run || run.stopped) return;
  run.stopped = true;
  run.controller.abort(new SyncStopped());
}

/**
 * `setSyncing` turns the indicator on as a run starts and off a hold time after the last one;
 * `setFailure` is told after each run that was not stopped why it failed, or null when it did not.
 */
export function createSyncScheduler(
  hooks: StoreHooks,
  setSyncing: (on: boolean) => void,
  setFailure: (reason: string | null) => void,
): SyncScheduler {
  let current: SyncRun | null = null;
  let followUp: SyncRun | null = null;

  async function runSyncs(first: SyncRun): Promise<void> {
    let run: SyncRun | null = first;
    while (run) {
      current = run;
      if (!run.stopped) {
        setSyncing(true);
        const thisRun: SyncRun = run;
        const outcome = await runFullSync(run.userId, run.getToken, {
          ...hooks,
          stillCurrent: () => !thisRun.stopped,
          signal: run.controller.signal,
        });
        if (outcome.kind !== "stopped") setFailure(outcome.kind === "failed" ? outcome.reason : null);
      }
      current = null;
      run.finish();
      run = followUp;
      followUp = null;
    }
    setTimeout(() => {
      if (current === null) setSyncing(false);
    }, SYNC_INDICATOR_HOLD_MS);
  }

  return {
    request: (userId, getToken) => {
      if (current === null) {
        const run = newRun(userId, getToken);
        void runSyncs(run);
        return run.done;
      }
      if (followUp === null || followUp.stopped) {
        const waiting = followUp;
        followUp = newRun(userId, getToken);
        // Callers of a follow-up stopped by a user switch wait for the one that replaces it.
        if (waiting) void followUp.done.then(waiting.finish);
      } else {
        followUp.userId = userId;
        followUp.getToken = getToken;
      }
      return followUp.done;
    },

    stopOthersThan: (userId) => {
      for (const run of [current, followUp]) if (run && run.userId !== userId) stop(run);
    },

    stopAll: async () => {
      const runs = [current, followUp].filter((r): r is SyncRun => r !== null);
      runs.forEach(stop);
      await Promise.all(runs.map((r) => r.done));
    },
  };
}
