import { describe, expect, it } from "vitest";
import { inputInOrder } from "../../src/ipc/inputInOrder";

// A backend whose calls end only when the test says so, in any order.
function heldBackend() {
  const calls: { sessionId: string; text: string; end: (ok: boolean) => void }[] = [];
  const send = (sessionId: string, data: number[]) =>
    new Promise<void>((resolve, reject) => {
      const text = String.fromCharCode(...data);
      calls.push({ sessionId, text, end: (ok) => (ok ? resolve() : reject(new Error("refused"))) });
    });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { calls, send, settle, texts: () => calls.map((c) => `${c.sessionId}:${c.text}`) };
}

const bytes = (text: string) => [...text].map((c) => c.charCodeAt(0));

describe("keystrokes in order", () => {
  it("keeps one call in flight per session and sends what was typed meanwhile in one call", async () => {
    const backend = heldBackend();
    const type = inputInOrder(backend.send);
    type("s1", bytes("e"));
    type("s1", bytes("2"));
    type("s1", bytes("e"));
    type("s1", bytes("-"));
    expect(backend.texts()).toEqual(["s1:e"]);
    backend.calls[0].end(true);
    await backend.settle();
    expect(backend.texts()).toEqual(["s1:e", "s1:2e-"]);
    backend.calls[1].end(true);
    await backend.settle();
    type("s1", bytes("m"));
    expect(backend.texts()).toEqual(["s1:e", "s1:2e-", "s1:m"]);
  });

  it("lets sessions go apart and a refused call does not hold the next keys", async () => {
    const backend = heldBackend();
    const type = inputInOrder(backend.send);
    type("s1", bytes("a"));
    type("s2", bytes("x"));
    type("s1", bytes("b"));
    expect(backend.texts()).toEqual(["s1:a", "s2:x"]);
    backend.calls[0].end(false);
    await backend.settle();
    expect(backend.texts()).toEqual(["s1:a", "s2:x", "s1:b"]);
  });
});
