import { createElement } from "react";
import { act } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HOST_KEY_VERIFY_EVENT, HostKeyDialog } from "../../../src/components/HostKeyDialog";
import { HOST_KEY_WITHDRAWN_EVENT } from "../../../src/hooks/useHostKeyRequests";
import type { HostKeyVerifyEvent } from "../../../src/ipc/types";
import { useSessionStore } from "../../../src/stores/sessionStore";
import { FakeBridge } from "../support/fakeBridge";
import { sessionEntry } from "../../shared/records.mjs";
import { resetStores } from "../support/syncFixture";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let bridge: FakeBridge;
let root: Root | null;
let container: HTMLDivElement;
let errors: unknown[][];

function request(id: string, extra: Partial<HostKeyVerifyEvent> = {}): HostKeyVerifyEvent {
  return {
    request_id: id,
    session_id: `session-${id}`,
    host: `${id}.example:22`,
    algorithm: "ssh-ed25519",
    fingerprint: `SHA256:${id}-presented`,
    status: "unknown",
    expected_fingerprint: null,
    ...extra,
  };
}

async function mount(): Promise<void> {
  root = createRoot(container);
  await act(async () => root!.render(createElement(HostKeyDialog)));
}

async function raise(...requests: HostKeyVerifyEvent[]): Promise<void> {
  await act(async () => requests.forEach((r) => bridge.deliver(HOST_KEY_VERIFY_EVENT, r)));
}

async function click(label: string): Promise<void> {
  const button = [...container.querySelectorAll("button")].find((b) => b.textContent === label || b.title === label);
  if (!button) throw new Error(`no button ${label}`);
  await act(async () => button.click());
}

const heading = () => container.querySelector("h2")?.textContent ?? null;
const text = () => container.textContent ?? "";
const answers = () => bridge.calls.filter((c) => c.cmd === "respond_host_key_verification").map((c) => c.args);

beforeEach(() => {
  container = document.createElement("div");
  document.body.append(container);
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...a) => void errors.push(a));
  bridge = new FakeBridge().install();
  bridge.answers.set("respond_host_key_verification", () => null);
});

afterEach(async () => {
  if (root) await act(async () => root!.unmount());
  root = null;
  container.remove();
  delete window.__TARVIX_BRIDGE__;
  vi.restoreAllMocks();
});

describe("HostKeyDialog", () => {
  it("draws nothing while the queue is empty", async () => {
    await mount();
    expect(container.innerHTML).toBe("");
    expect(bridge.listenerCount(HOST_KEY_VERIFY_EVENT)).toBe(1);
  });

  it("shows an unknown key as a question with its details", async () => {
    await mount();
    await raise(request("a"));
    expect(heading()).toBe("Verify Unknown SSH Host Key");
    expect(container.querySelector('[role="dialog"]')).not.toBeNull();
    expect(container.querySelector("strong")?.textContent).toBe("a.example:22");
    expect(text()).toContain(
      "The authenticity of host a.example:22 cannot be established yet. " +
        "Verify the fingerprint below before trusting this server.",
    );
    for (const part of ["Host:", "Algorithm:ssh-ed25519", "Key Fingerprint:SHA256:a-presented"]) {
      expect(text()).toContain(part);
    }
    expect(text()).not.toContain("Previously Trusted Fingerprint:");
    expect(text()).toContain("Trust & Connect");
  });

  it.each([
    ["with", "SHA256:old", true],
    ["without", null, false],
  ])("shows a changed key as a warning %s an expected fingerprint", async (_, expected, shown) => {
    await mount();
    await raise(request("m", { status: "mismatch", expected_fingerprint: expected }));
    expect(heading()).toBe("WARNING: SSH Host Key Changed!");
    expect(text()).toContain(
      "The host key presented by m.example:22 does not match the previously trusted key. " +
        "Someone could be intercepting your connection (Man-in-the-Middle attack), " +
        "or the server key was rotated.",
    );
    expect(text()).toContain("Presented Fingerprint:SHA256:m-presented");
    expect(text().includes("Previously Trusted Fingerprint:SHA256:old")).toBe(shown);
    expect(text()).toContain("Replace Key & Connect");
    expect(text()).not.toContain("Key Fingerprint:");
  });

  it.each([
    ["Trust & Connect", true],
    ["Reject & Disconnect", false],
  ])("answers %s with trust %s and shows the next request at once", async (label, trust) => {
    await mount();
    await raise(request("first"), request("second", { status: "mismatch" }));
    expect(container.querySelector("strong")?.textContent).toBe("first.example:22");
    await click(label);
    expect(answers()).toEqual([{ requestId: "first", trust }]);
    expect(heading()).toBe("WARNING: SSH Host Key Changed!");
    expect(container.querySelector("strong")?.textContent).toBe("second.example:22");
  });

  it.each([
    ["the question shown", "shown", "later", null],
    ["a question behind it", "later", "shown", null],
    ["nothing for an id it never asked", "other", "shown", "later.example:22"],
  ])("drops %s when the backend withdraws it, answering nothing", async (_, withdrawn, answered, next) => {
    await mount();
    await raise(request("shown", { status: "mismatch" }), request("later", { status: "mismatch" }));
    await act(() => bridge.deliver(HOST_KEY_WITHDRAWN_EVENT, { request_id: withdrawn }));
    expect(answers()).toEqual([]);
    await click("Replace Key & Connect");
    expect(answers()).toEqual([{ requestId: answered, trust: true }]);
    expect(container.querySelector("strong")?.textContent ?? null).toBe(next);
  });

  it("a withdrawn question of a session the page never held leaves, so one click answers the live one", async () => {
    useSessionStore.setState({ sessions: { live: sessionEntry("live") } });
    await mount();
    // The closed tab's session asked after its tab had gone; the new tab's session asks next.
    await raise(request("stale", { session_id: "closed-tab", status: "mismatch" }));
    await raise(request("fresh", { session_id: "live", status: "mismatch" }));
    await act(() => bridge.deliver(HOST_KEY_WITHDRAWN_EVENT, { request_id: "stale" }));
    await click("Replace Key & Connect");
    expect(answers()).toEqual([{ requestId: "fresh", trust: true }]);
    expect(container.innerHTML).toBe("");
  });

  it("rejects through the close symbol in the heading", async () => {
    await mount();
    await raise(request("x", { status: "mismatch", expected_fingerprint: "SHA256:old" }));
    const close = container.querySelector("h2")!.parentElement!.querySelector("button")!;
    expect(close.title).toBe("Reject & Disconnect");
    await act(async () => close.click());
    expect(answers()).toEqual([{ requestId: "x", trust: false }]);
    expect(container.innerHTML).toBe("");
  });

  it("rejects on Escape, as the close symbol does", async () => {
    await mount();
    await raise(request("x"), request("y"));
    await act(async () => {
      document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(answers()).toEqual([{ requestId: "x", trust: false }]);
    expect(container.querySelector("h2")?.textContent).toBe("Verify Unknown SSH Host Key");
  });

  it("answers each request under its own id, in arrival order", async () => {
    await mount();
    await raise(request("r1"), request("r2"), request("r3"));
    await click("Trust & Connect");
    await click("Reject & Disconnect");
    await click("Trust & Connect");
    expect(answers()).toEqual([
      { requestId: "r1", trust: true },
      { requestId: "r2", trust: false },
      { requestId: "r3", trust: true },
    ]);
    expect(container.innerHTML).toBe("");
  });

  it("ignores clicks outside the box", async () => {
    await mount();
    await raise(request("a"));
    await act(async () => (container.firstElementChild as HTMLElement).click());
    expect(heading()).toBe("Verify Unknown SSH Host Key");
    expect(answers()).toEqual([]);
  });

  it("logs a failed answer and does not show the request again", async () => {
    bridge.answers.set("respond_host_key_verification", () => {
      throw "Session not found";
    });
    await mount();
    await raise(request("a"));
    await click("Trust & Connect");
    expect(container.innerHTML).toBe("");
    expect(errors).toEqual([["Failed to send host key verification response:", "Session not found"]]);
  });

  it("shows long fingerprints exactly as carried, in a breakable monospaced face", async () => {
    const fingerprint = `SHA256:${"x".repeat(300)}`;
    await mount();
    await raise(request("a", { fingerprint }));
    const value = [...container.querySelectorAll("div")].find((d) => d.textContent === fingerprint)!;
    expect(value.style.fontFamily).toBe("var(--font-mono)");
    expect(value.style.wordBreak).toBe("break-all");
  });

  it.each([
    ["its tab was closed", () => useSessionStore.getState().removeSession("session-a")],
    [
      "its session ended",
      () => useSessionStore.getState().updateStatus("session-a", "disconnected", "Connection timeout after 15 seconds"),
    ],
  ])("a question stays on screen when %s and still takes its answer", async (_n, end) => {
    resetStores();
    await mount();
    await raise(request("a"), request("b"));
    await act(async () =>
      useSessionStore.setState({ sessions: { "session-a": sessionEntry("session-a", { status: "connecting" }) } }),
    );
    await act(async () => end());
    expect(container.querySelector("strong")?.textContent).toBe("a.example:22");
    await click("Trust & Connect");
    expect(answers()).toEqual([{ requestId: "a", trust: true }]);
    expect(container.querySelector("strong")?.textContent).toBe("b.example:22");
  });

  it("stops listening when it goes", async () => {
    await mount();
    await act(async () => root!.unmount());
    root = null;
    expect(bridge.listenerCount(HOST_KEY_VERIFY_EVENT)).toBe(0);
  });

  it("removes a listener that is put in place after it went", async () => {
    const r = createRoot(container);
    await act(async () => {
      flushSync(() => r.render(createElement(HostKeyDialog)));
      r.unmount();
    });
    expect(bridge.listenerCount(HOST_KEY_VERIFY_EVENT)).toBe(0);
  });

  it("never listens or shows outside the shell", async () => {
    delete window.__TARVIX_BRIDGE__;
    await mount();
    await raise(request("a"));
    expect(bridge.listenerCount(HOST_KEY_VERIFY_EVENT)).toBe(0);
    expect(container.innerHTML).toBe("");
  });
});
