import { describe, expect, it, vi } from "vitest";
import { isMarked, rewriteHttpFetchBody, routedFetch } from "../../../src/auth/routing";

describe("the routing marker", () => {
  it.each([
    ["a header collection", undefined, { headers: new Headers({ "X-Native-Fetch": "1" }) }, true],
    ["a list of pairs", undefined, { headers: [["x-native-fetch", "1"]] as [string, string][] }, true],
    ["a list with another case", undefined, { headers: [["X-Native-Fetch", "1"]] as [string, string][] }, false],
    ["a plain object", undefined, { headers: { "x-native-fetch": "1" } }, true],
    ["a plain object with an empty value", undefined, { headers: { "x-native-fetch": "" } }, false],
    ["other headers", undefined, { headers: { accept: "*/*" } }, false],
    ["a request's own headers", "req", undefined, true],
    ["call headers before the request's", "req", { headers: {} }, false],
    ["no headers at all", undefined, undefined, false],
  ])("%s", (_what, input, init, marked) => {
    const target =
      input === "req"
        ? new Request("https://x.example/", { headers: { "x-native-fetch": "1" } })
        : "https://x.example/";
    expect(isMarked(target, init as RequestInit | undefined)).toBe(marked);
  });
});

describe("the page call of the HTTP plugin's fetch", () => {
  const config = (headers: [string, string][]) =>
    JSON.stringify({ clientConfig: { method: "GET", url: "https://a.example/", headers } });

  it("adds the page's user agent, then an Origin that is empty under x-no-origin", () => {
    const out = JSON.parse(rewriteHttpFetchBody(config([["x-no-origin", "1"]])));
    expect(out.clientConfig.headers).toEqual([
      ["x-no-origin", "1"],
      ["User-Agent", navigator.userAgent],
      ["Origin", ""],
    ]);
    const withOrigin = JSON.parse(rewriteHttpFetchBody(config([["X-No-Origin", "1"]])));
    expect(withOrigin.clientConfig.headers.at(-1)).toEqual(["Origin", window.location.origin]);
  });

  it.each([
    ["no client configuration", JSON.stringify({ other: 1 }), /no clientConfig/],
    ["a configuration that is not an object", JSON.stringify({ clientConfig: [] }), /no clientConfig/],
    ["no headers", JSON.stringify({ clientConfig: { url: "u" } }), /no headers/],
    ["headers that are not pairs", JSON.stringify({ clientConfig: { headers: [["a"]] } }), /no headers/],
  ])("fails for %s", (_what, body, error) => {
    expect(() => rewriteHttpFetchBody(body)).toThrow(error);
  });
});

describe("the routed fetch", () => {
  it("sends marked requests natively and everything else to the previous fetch", async () => {
    const previous = vi.fn(async () => new Response("previous"));
    const native = vi.fn(async () => new Response("native"));
    const f = routedFetch(previous as unknown as typeof fetch, native);

    expect(await (await f("https://a.example/", { headers: { "x-native-fetch": "1" } })).text()).toBe("native");
    expect(await (await f("https://a.example/")).text()).toBe("previous");
    expect(native).toHaveBeenCalledTimes(1);
    expect((native.mock.calls[0] as unknown[])[0]).toBeInstanceOf(Request);

    await f("http://ipc.localhost/plugin%3Ahttp%7Cfetch", {
      method: "POST",
      body: JSON.stringify({ clientConfig: { headers: [] } }),
    });
    const body = JSON.parse((previous.mock.calls[1] as unknown[] as [string, RequestInit])[1].body as string);
    expect(body.clientConfig.headers.map((h: string[]) => h[0])).toEqual(["User-Agent", "Origin"]);
    await expect(f("http://ipc.localhost/plugin:http|fetch", { method: "POST", body: "{}" })).rejects.toThrow();
  });
});
