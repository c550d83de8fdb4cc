import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { CLOUD_URL_MISSING, cloudApiBaseUrl, deleteCloudRecord, pullSync, pushSync } from "../../../src/api/cloudSync";
import { FakeCloud } from "../support/fakeCloud";

const cloud = new FakeCloud();
const token = (value: string | null) => async () => value;

beforeAll(() => cloud.start());
afterAll(() => cloud.stop());
afterEach(() => {
  cloud.requests = [];
  cloud.scripted.clear();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

describe("cloud base URL", () => {
  it.each([
    ["https://api.example.test", "https://api.example.test"],
    ["https://api.example.test/", "https://api.example.test"],
    ["  https://api.example.test/ \n", "https://api.example.test"],
    ["https://api.example.test//", "https://api.example.test/"],
  ])("%j reads as %j", (configured, expected) => {
    vi.stubEnv("CLOUD_API_URL", configured);
    expect(cloudApiBaseUrl()).toBe(expected);
  });

  it("warns on every read while unset", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.stubEnv("CLOUD_API_URL", "   ");
    expect(cloudApiBaseUrl()).toBe("");
    cloudApiBaseUrl();
    expect(warn.mock.calls).toEqual([["CLOUD_API_URL is missing in .env"], ["CLOUD_API_URL is missing in .env"]]);
  });

  it("without a base URL, pull and push fail before any request while delete does nothing", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.stubEnv("CLOUD_API_URL", "");
    await expect(pullSync(token("t"))).rejects.toThrow(CLOUD_URL_MISSING);
    await expect(pushSync(token("t"), { groups: [] })).rejects.toThrow(CLOUD_URL_MISSING);
    await expect(deleteCloudRecord(token("t"), "hosts", "h1")).resolves.toBeUndefined();
    expect(cloud.requests).toEqual([]);
  });
});

describe("requests on the wire", () => {
  it.each([
    ["trailing slash", (url: string) => `${url}/`],
    ["surrounding blanks", (url: string) => `  ${url}  `],
  ])("a base URL with %s gives single-slash paths", async (_name, configure) => {
    vi.stubEnv("CLOUD_API_URL", configure(cloud.url));
    await pullSync(null, {});
    await pushSync(null, {});
    await deleteCloudRecord(null, "groups", "g1");
    expect(cloud.requests.map((r) => r.path)).toEqual(["/v1/sync", "/v1/sync", "/v1/sync/groups/g1"]);
  });

  it.each([
    [{ includeKeys: true }, {}],
    [{}, {}],
    [{ includeKeys: false }, { include_keys: "false" }],
    [
      { since: "2024-05-01T10:00:00Z", includeKeys: false },
      { since: "2024-05-01T10:00:00Z", include_keys: "false" },
    ],
    [{ since: "" }, {}],
  ])("pull with %j sends the query %j", async (options, query) => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    await pullSync(null, options);
    expect(cloud.requests[0].method).toBe("GET");
    expect(cloud.requests[0].query).toEqual(query);
  });

  it("a pull with keys and no since has no question mark at all", async () => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    const seen: string[] = [];
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
      seen.push(String(input));
      return realFetch(input, init);
    });
    await pullSync(null, { includeKeys: true });
    await pullSync(null, { includeKeys: false });
    expect(seen).toEqual([`${cloud.url}/v1/sync`, `${cloud.url}/v1/sync?include_keys=false`]);
  });

  it.each([
    ["a token", token("tok-1"), "Bearer tok-1"],
    ["a null token", token(null), undefined],
    ["an empty token", token(""), undefined],
    ["no getter", null, undefined],
  ])("with %s the request carries the content type and Authorization %j", async (_n, getter, auth) => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    await pullSync(getter);
    const headers = cloud.requests[0].headers;
    expect(headers["content-type"]).toBe("application/json");
    expect(headers.authorization).toBe(auth);
    expect(Object.keys(headers).filter((h) => /user.?id/i.test(h))).toEqual([]);
  });

  it("a failing token getter makes the call fail without a request", async () => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    const failing = async () => {
      throw new Error("sdk gone");
    };
    await expect(pullSync(failing)).rejects.toThrow("sdk gone");
    expect(cloud.requests).toEqual([]);
  });

  it("push sends the bundle as the JSON body and answers the service's reply", async () => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    const bundle = { groups: [], snippets: [{ id: "s1" }] } as never;
    await expect(pushSync(token("t"), bundle)).resolves.toEqual({ ok: true });
    expect(cloud.requests[0].method).toBe("POST");
    expect(JSON.parse(cloud.requests[0].body)).toEqual(bundle);
  });

  it.each([
    ["a/b", "/v1/sync/hosts/a%2Fb"],
    ["with blank", "/v1/sync/hosts/with%20blank"],
    ["ü?#", "/v1/sync/hosts/%C3%BC%3F%23"],
  ])("delete of id %j percent-encodes it in the path", async (id, path) => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    const seen: string[] = [];
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
      seen.push(new URL(String(input)).pathname);
      return realFetch(input, init);
    });
    await deleteCloudRecord(token("t"), "hosts", id);
    expect(seen).toEqual([path]);
    expect(cloud.requests[0].method).toBe("DELETE");
  });
});

describe("failures", () => {
  it.each([
    ["GET", () => pullSync(null), 401, "unauthorized", "Cloud sync pull failed (401): unauthorized"],
    ["POST", () => pushSync(null, {}), 500, "boom", "Cloud sync push failed (500): boom"],
    ["POST", () => pushSync(null, {}), 503, "", "Cloud sync push failed (503): "],
    ["DELETE", () => deleteCloudRecord(null, "snippets", "s1"), 404, "gone", "Cloud delete failed (404): gone"],
  ])("%s answered %i fails with the status and body", async (method, call, status, body, text) => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    const path = method === "DELETE" ? "/v1/sync/snippets/s1" : "/v1/sync";
    cloud.scripted.set(`${method} ${path}`, { status, body });
    await expect(call()).rejects.toThrow(text);
  });

  it("a 2xx answer that is not JSON fails pull and push, saying so, but not delete", async () => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    cloud.scripted.set("GET /v1/sync", { status: 200, body: "<html>" });
    cloud.scripted.set("POST /v1/sync", { status: 200, body: "" });
    cloud.scripted.set("DELETE /v1/sync/hosts/h", { status: 204, body: "" });
    await expect(pullSync(null)).rejects.toThrow("Cloud sync pull failed: the answer is not valid JSON");
    await expect(pushSync(null, {})).rejects.toThrow("Cloud sync push failed: the answer is not valid JSON");
    await expect(deleteCloudRecord(null, "hosts", "h")).resolves.toBeUndefined();
  });

  it("a refused connection reaches the caller as fetch's own error", async () => {
    const closed = await new FakeCloud().start();
    const url = closed.url;
    await closed.stop();
    vi.stubEnv("CLOUD_API_URL", url);
    await expect(pullSync(null)).rejects.toThrow(TypeError);
  });
});

describe("time limit and abort", () => {
  const never = () => new Promise<string | null>(() => undefined);
  const limited = { timeLimitMs: 200 };

  const heldPull = () => {
    cloud.holdNextPull();
    return pullSync(null, limited);
  };
  it.each([
    ["pull held by the service", heldPull, "Cloud sync pull timed out after 0.2 s"],
    [
      "push whose token never comes",
      () => pushSync(never, { groups: [] }, limited),
      "Cloud sync push timed out after 0.2 s",
    ],
    [
      "delete whose token never comes",
      () => deleteCloudRecord(never, "hosts", "h1", limited),
      "Cloud delete timed out after 0.2 s",
    ],
  ])("a %s fails once the time limit has passed", async (_n, call, text) => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    try {
      await expect(call()).rejects.toThrow(text);
    } finally {
      cloud.release();
    }
  });

  it("an abort ends a waiting call with the abort's reason, also one aborted before it starts", async () => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    const controller = new AbortController();
    cloud.holdNextPull();
    const waiting = pullSync(null, { signal: controller.signal });
    await vi.waitFor(() => expect(cloud.requests.length).toBe(1));
    controller.abort(new Error("stopped by the page"));
    await expect(waiting).rejects.toThrow("stopped by the page");
    cloud.release();
    await expect(pushSync(null, {}, { signal: controller.signal })).rejects.toThrow("stopped by the page");
    expect(cloud.requests.length).toBe(1);
  });

  it("an answer that arrives in time is not cut off by the limit afterwards", async () => {
    vi.stubEnv("CLOUD_API_URL", cloud.url);
    // The limit's clock stands still until the answer is in, then runs past the limit.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await expect(pullSync(null, limited)).resolves.toBeDefined();
      expect(vi.getTimerCount()).toBe(0);
      await vi.advanceTimersByTimeAsync(limited.timeLimitMs);
      expect(cloud.requests.length).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
