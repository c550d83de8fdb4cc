// The session switcher against the in-memory library and the cloud double: which database
// the backend is told to open, in which order, and what reloads and syncs follow.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SessionSwitcher } from "../../../src/app/SessionSwitcher";
import type { AuthState } from "../../../src/app/authState";
import { NO_BRIDGE } from "../../../src/ipc/bridge";
import { currentToken, useCurrentUser } from "../../../src/stores/currentUser";
import { useHostStore } from "../../../src/stores/hostStore";
import { useKeyStore } from "../../../src/stores/keyStore";
import { host } from "../../shared/records.mjs";
import { settleUntil } from "../support/renderComponent";
import { mount, settle } from "../support/renderFixture";
import { useSyncFixture } from "../support/syncFixture";

const auth = vi.hoisted(() => ({ set: (_s: Partial<AuthState>) => undefined as void }));
vi.mock("../../../src/app/authState", async () => {
  const { create } = await import("zustand");
  const store = create<AuthState>(() => ({ loaded: false, userId: null, sessionId: null, getToken: null }));
  auth.set = (s) => store.setState(s);
  return { useAuthState: () => store() };
});

const fx = useSyncFixture();
const T1 = "2024-05-01T10:00:00.000Z";

let releaseHeld = () => undefined as void;
// A test that failed while an answer was held must not leave the next one waiting behind it.
afterEach(() => releaseHeld());

/** Answers initialize_user_session; `hold` keeps the next answer back until its release. */
function databases() {
  const opened: string[] = [];
  let held: { release: () => void } | null = null;
  let holdNext = false;
  fx.lib.bridge.answers.set("initialize_user_session", async (a) => {
    const failure = fx.lib.failing.get("initialize_user_session");
    if (failure !== undefined) throw failure;
    if (holdNext) {
      holdNext = false;
      await new Promise<void>((resolve) => {
        held = { release: resolve };
        releaseHeld = resolve;
      });
    }
    opened.push(String(a.userId));
    return null;
  });
  return {
    opened,
    hold: () => void (holdNext = true),
    release: async () => {
      await act(async () => held?.release());
      await settle();
    },
  };
}

const sent = () => fx.lib.commands().filter((c) => c === "initialize_user_session" || c.startsWith("get_"));
const inits = () => fx.lib.bridge.calls.filter((c) => c.cmd === "initialize_user_session").map((c) => c.args.userId);
const pulls = () => fx.cloud.requests.filter((r) => r.method === "GET").length;

async function start(state: Partial<AuthState>) {
  auth.set({ loaded: false, userId: null, sessionId: null, getToken: null, ...state });
  const view = await mount(SessionSwitcher, {});
  await settle();
  return view;
}

async function change(state: Partial<AuthState>) {
  await act(async () => auth.set(state));
  await settle();
}

describe("session switcher", () => {
  it("starting signed out opens the guest's database once, then loads tree and keys", async () => {
    const db = databases();
    const view = await start({ loaded: true });
    expect(db.opened).toEqual(["local"]);
    expect(sent()).toEqual([
      "initialize_user_session",
      "get_groups_tree",
      "get_ssh_keys",
      "get_groups_tree",
      "get_ssh_keys",
    ]);
    expect(useCurrentUser.getState().userId).toBeNull();
    expect(pulls()).toBe(0);
    await view.unmount();
  });

  it.each([
    [
      "the SDK loads signed in: once the getter is in place",
      { userId: "user-1", sessionId: "s", getToken: async () => "tok" },
    ],
    ["the SDK loads signed out", { userId: null }],
  ] as [string, Partial<AuthState>][])("whether a token getter comes is known once %s", async (_name, signedIn) => {
    const db = databases();
    db.hold();
    const view = await start({});
    const token = currentToken();
    await change({ loaded: true, ...signedIn });
    expect(useCurrentUser.getState().signInKnown).toBe(false);
    await db.release();
    await settleUntil(() => useCurrentUser.getState().signInKnown);
    expect(await token).toBe(signedIn.userId ? "tok" : null);
    await view.unmount();
  });

  it("an SDK that could not be prepared makes it known that no token getter comes", async () => {
    databases();
    const view = await start({ failed: true });
    expect(useCurrentUser.getState().signInKnown).toBe(true);
    expect(await currentToken()).toBeNull();
    await view.unmount();
  });

  it("in a plain browser nothing is sent and the loads leave their errors", async () => {
    delete window.__TARVIX_BRIDGE__;
    const view = await start({ loaded: true });
    expect(fx.lib.bridge.calls).toEqual([]);
    expect(useHostStore.getState().error).toBe(NO_BRIDGE);
    expect(useKeyStore.getState().error).toBe(NO_BRIDGE);
    expect(pulls()).toBe(0);
    await view.unmount();
  });

  it("with a restored sign-in the user's database is asked only after the guest's has opened", async () => {
    const db = databases();
    db.hold();
    const view = await start({ loaded: true, userId: "user-1", sessionId: "sess-1", getToken: async () => "tok" });
    expect(inits()).toEqual(["local"]);
    await db.release();
    expect(db.opened).toEqual(["local", "user-1"]);
    await settleUntil(() => pulls() === 1);
    expect(fx.cloud.requests[0].headers.authorization).toBe("Bearer tok");
    await view.unmount();
  });

  it("signing in opens the user's database, reloads and syncs once; signing out goes back to the guest", async () => {
    const db = databases();
    const view = await start({ loaded: true });
    await change({ userId: "user-1", sessionId: "sess-1", getToken: async () => "tok" });
    expect(db.opened).toEqual(["local", "user-1"]);
    expect(useCurrentUser.getState().userId).toBe("user-1");
    await settleUntil(() => pulls() === 1);
    await useHostStore.getState().stopSyncs();

    await change({ userId: null, sessionId: null, getToken: null });
    expect(db.opened).toEqual(["local", "user-1", "local"]);
    expect(useCurrentUser.getState().userId).toBeNull();
    // Library changes of the guest start no sync.
    await useHostStore.getState().pushToCloud();
    expect(pulls()).toBe(1);
    await view.unmount();
  });

  it("a new token function alone changes nothing; a new session of the same user reloads and syncs again", async () => {
    const db = databases();
    const view = await start({ loaded: true, userId: "user-1", sessionId: "sess-1", getToken: async () => "tok-1" });
    await settleUntil(() => pulls() === 1);
    await useHostStore.getState().stopSyncs();
    const before = fx.lib.commands().length;

    await change({ getToken: async () => "tok-2" });
    expect(fx.lib.commands().length).toBe(before);

    await change({ sessionId: "sess-2" });
    await settleUntil(() => pulls() === 2);
    expect(db.opened).toEqual(["local", "user-1"]);
    expect(fx.lib.commands().slice(before, before + 2)).toEqual(["get_groups_tree", "get_ssh_keys"]);
    // The sync asks the newest token function.
    expect(fx.cloud.requests[1].headers.authorization).toBe("Bearer tok-2");
    await view.unmount();
  });

  it("a switch of user stops the previous user's running sync, which ends before writing", async () => {
    const db = databases();
    fx.cloud.seed("hosts", host("from-cloud", T1));
    fx.cloud.holdNextPull();
    const view = await start({ loaded: true, userId: "user-1", sessionId: "sess-1", getToken: async () => "tok" });
    await settleUntil(() => pulls() === 1);

    // The pull that never answers is abandoned: the switch does not wait for the service.
    await change({ userId: "user-2", sessionId: "sess-2" });
    await settleUntil(() => inits().length === 3);
    expect(fx.logs).toContain("warn: [Sync] Sync stopped: the signed-in user changed");
    fx.cloud.release();
    const cmds = fx.lib.commands();
    const switched = cmds.lastIndexOf("initialize_user_session");
    expect(cmds.slice(0, switched)).not.toContain("upsert_local_hosts");
    expect(cmds.slice(0, switched)).not.toContain("decrypt_synced_hosts");
    expect(db.opened).toEqual(["local", "user-1", "user-2"]);
    await view.unmount();
  });

  it("the last switch asked for is the one in force, whatever order the answers would come in", async () => {
    const db = databases();
    const view = await start({ loaded: true });
    db.hold();
    await change({ userId: "user-1", sessionId: "sess-1", getToken: async () => "tok" });
    await change({ userId: null, sessionId: null, getToken: null });
    expect(inits()).toEqual(["local", "user-1"]);
    await db.release();
    await settleUntil(() => db.opened.length === 3);
    expect(db.opened).toEqual(["local", "user-1", "local"]);
    expect(useCurrentUser.getState().userId).toBeNull();
    await view.unmount();
  });

  it("a failing switch is logged and leaves the page usable", async () => {
    databases();
    fx.lib.failing.set("initialize_user_session", "Failed to initialize user database: disk full");
    const view = await start({ loaded: true });
    expect(fx.logs).toContain("error: Guest DB init failed: Failed to initialize user database: disk full");
    await change({ userId: "user-1", sessionId: "sess-1", getToken: async () => "tok" });
    expect(fx.logs).toContain("error: Session switch failed: Failed to initialize user database: disk full");
    expect(pulls()).toBe(0);
    // The failed user is not noted as open: the next pass for that user asks again.
    fx.lib.failing.delete("initialize_user_session");
    await change({ sessionId: "sess-2" });
    expect(inits()).toEqual(["local", "local", "user-1", "user-1"]);
    await view.unmount();
  });
});
