import { afterEach, describe, expect, it, vi } from "vitest";
import { decodeFrame, encodeFrame, payloadBytes } from "../../../src/share/frames";
import { shareSocketUrl } from "../../../src/share/shareAddress";
import { generateShareCode, SHARE_CODE_ALPHABET } from "../../../src/share/shareCode";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
});

describe("generateShareCode", () => {
  it("makes 20 symbols of the alphabet by default, never I, O, 0 or 1", () => {
    expect(SHARE_CODE_ALPHABET).toHaveLength(32);
    for (let i = 0; i < 200; i++) {
      const code = generateShareCode();
      expect(code).toMatch(/^[A-HJ-NP-Z2-9]{20}$/);
    }
  });

  it("takes one random byte per symbol, modulo 32", () => {
    const bytes = [0, 31, 32, 63, 64, 255, 8, 24];
    vi.spyOn(crypto, "getRandomValues").mockImplementation(<T extends ArrayBufferView | null>(a: T) => {
      (a as unknown as Uint8Array).set(bytes);
      return a;
    });
    expect(generateShareCode(8)).toBe("A9A9A9J2");
  });

  it("uses every symbol about equally often", () => {
    const counts = new Map<string, number>();
    for (let i = 0; i < 400; i++) {
      for (const c of generateShareCode()) counts.set(c, (counts.get(c) ?? 0) + 1);
    }
    expect(counts.size).toBe(32);
    for (const n of counts.values()) expect(n).toBeGreaterThan(250 / 2);
  });
});

describe("shareSocketUrl", () => {
  it.each([
    ["https://api.tarvix.app", "ABC", "host", "wss://api.tarvix.app/v1/realtime/sessions/ABC?role=host"],
    ["HTTPS://Api.Example:8443", "ABC", "guest", "wss://Api.Example:8443/v1/realtime/sessions/ABC?role=guest"],
    ["http://127.0.0.1:9000", "ABC", "host", "ws://127.0.0.1:9000/v1/realtime/sessions/ABC?role=host"],
    ["HtTp://relay.test", "ABC", "guest", "ws://relay.test/v1/realtime/sessions/ABC?role=guest"],
    ["https://api.tarvix.app", "  qwe9rt \n", "guest", "wss://api.tarvix.app/v1/realtime/sessions/QWE9RT?role=guest"],
    [
      "https://api.tarvix.app",
      "a b/c?d#",
      "guest",
      "wss://api.tarvix.app/v1/realtime/sessions/A%20B%2FC%3FD%23?role=guest",
    ],
  ] as const)("%s with code %j as %s", (base, code, role, url) => {
    expect(shareSocketUrl(code, role, base)).toBe(url);
  });

  it("derives from the configured cloud URL, trimmed and without its trailing slash", () => {
    vi.stubEnv("CLOUD_API_URL", "  https://api.example.test/ ");
    expect(shareSocketUrl("k2", "host")).toBe("wss://api.example.test/v1/realtime/sessions/K2?role=host");
  });
});

describe("frames", () => {
  it("leaves out a missing payload and keeps any other", () => {
    expect(encodeFrame("ping")).toBe('{"event":"ping"}');
    expect(encodeFrame("ssh-output", { data: [104, 105] })).toBe('{"event":"ssh-output","payload":{"data":[104,105]}}');
    expect(encodeFrame("x", null)).toBe('{"event":"x","payload":null}');
  });

  it.each([
    ["hello", null],
    ["", null],
    ["null", null],
    ["42", null],
    ['["ping"]', null],
    ['{"payload":{"data":"x"}}', null],
    ['{"event":7}', null],
    ['{"event":""}', null],
    ['{"event":"pong"}', { event: "pong", payload: undefined }],
    ['{"event":"guest-input","payload":{"data":"ls"}}', { event: "guest-input", payload: { data: "ls" } }],
  ])("decodes %j", (text, frame) => {
    expect(decodeFrame(text)).toEqual(frame);
  });

  it.each([
    [{ data: "é" }, [0xc3, 0xa9]],
    [{ data: "ls\r" }, [108, 115, 13]],
    [{ data: [0, 27, 255] }, [0, 27, 255]],
    [{ data: "" }, null],
    [{ data: [256] }, null],
    [{ data: [-1] }, null],
    [{ data: [1.5] }, null],
    [{ data: ["a"] }, null],
    [{ data: 5 }, null],
    [{}, null],
    [null, null],
    ["ls", null],
  ])("takes the bytes of %j", (payload, bytes) => {
    const got = payloadBytes(payload);
    expect(got && [...got]).toEqual(bytes);
    // The page holds them as bytes, not as an array of numbers.
    if (got) expect(Object.prototype.toString.call(got)).toBe("[object Uint8Array]");
  });
});
