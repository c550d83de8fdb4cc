// The shipped program against the stand-ins of the outside services: its requests reach
// them through the proxy, but it trusts none of them, as their certificate is no system one.
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { equal, equalDeep, ok } from "../assert.mjs";
import { OutsideServices } from "../outside_services.mjs";

let services;

export async function prepare() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-services-"));
  services = await new OutsideServices().start(dir);
  return {
    desktopOptions: { extraEnv: services.proxyEnv },
    finish: async () => {
      await services.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export const cases = {
  async "the native client refuses the frontend API's stand-in"({ session }) {
    equalDeep(await session.invoke("plugin:clerk|initialize", {}), {
      ok: false,
      error: "Failed to load Clerk environment",
    });
    ok(services.tunnels.includes(`${services.hosts.frontend}:443`), "the request went through the proxy");
    equal(services.api.requests.length, 0);
  },

  async "the page refuses the cloud service's stand-in"({ session }) {
    const answer = await session.executeAsync(
      `const [url, done] = arguments;
       fetch(url).then((r) => done("answered " + r.status), (e) => done("refused"));`,
      [`https://${services.hosts.cloud}/v1/sync`],
    );
    equal(answer, "refused");
    ok(services.tunnels.includes(`${services.hosts.cloud}:443`), "the request went through the proxy");
    equal(services.cloud.requests.length, 0);
  },
};
