// Stand-ins of the outside services for the real program: the authentication service's
// frontend API and the cloud service with its live-sharing relay, each under its real host
// name and over TLS with one self-signed certificate, reached through a CONNECT proxy on
// loopback (the program's HTTPS proxy). The proxy refuses, and records, every other host.
// The relay admits a login only with a session token of a signed-in user of the
// authentication stand-in, and a guest only to a room whose host is there.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { FakeCloud } from "../../ui/tests/shared/fakeCloud.mjs";
import { FakeFrontendApi } from "../../ui/tests/shared/fakeFrontendApi.mjs";
import { FakeRelay } from "../../ui/tests/shared/fakeRelay.mjs";

const uiEnv = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../ui/.env");

/** The hosts the built program talks to: the one its publishable key names, and the cloud's. */
export function builtInHosts() {
  const settings = Object.fromEntries(
    readFileSync(uiEnv, "utf8")
      .split("\n")
      .filter((line) => /^[A-Z_]+=/.test(line))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1).trim()]),
  );
  const payload = settings.CLERK_PUBLISHABLE_KEY.replace(/^pk_(live|test)_/, "");
  const frontend = Buffer.from(payload, "base64").toString("utf8").replace(/\$$/, "");
  return { frontend, cloud: new URL(settings.CLOUD_API_URL).host };
}

export class OutsideServices {
  api = new FakeFrontendApi();
  cloud = new FakeCloud();
  /** How far the relay's clock runs ahead of the authentication stand-in's: far enough, and
   *  every token the program holds has expired when the relay checks it. */
  relayClockAheadMs = 0;
  // The text of a few screens of output per connection is kept; a flood is only counted.
  relay = new FakeRelay({
    checkToken: (token) => this.api.userOfToken(token, Date.now() + this.relayClockAheadMs),
    guestsNeedHost: true,
    recordBytes: 1 << 20,
  });
  /** Every CONNECT target the proxy was asked for, in order. */
  tunnels = [];
  /** The ones it refused. */
  refused = [];
  /** While set, the proxy takes each tunnel request and never answers it: the services do
   *  not answer. */
  silent = false;
  #held = [];
  // Open tunnels: a tunnel whose far end the program closed is not ended by the proxy's server.
  #tunnelSockets = new Set();

  /** @param {string} dir a folder for the certificate */
  async start(dir) {
    this.hosts = builtInHosts();
    this.certificateFile = path.join(dir, "services.pem");
    const keyFile = path.join(dir, "services.key");
    execFileSync(
      "openssl",
      [
        "req",
        "-x509",
        "-newkey",
        "ec",
        "-pkeyopt",
        "ec_paramgen_curve:P-256",
        "-nodes",
        "-keyout",
        keyFile,
        "-out",
        this.certificateFile,
        "-days",
        "1",
        "-subj",
        "/CN=Tarvix test services",
        "-addext",
        `subjectAltName=DNS:${this.hosts.frontend},DNS:${this.hosts.cloud}`,
      ],
      { stdio: "ignore" },
    );
    const tls = {
      key: readFileSync(keyFile),
      cert: readFileSync(this.certificateFile),
    };
    this.api.issuer = `https://${this.hosts.frontend}`;
    await this.api.start({ tls });
    await this.cloud.start({ tls });
    this.cloud.upgrade = (req, socket) => this.relay.acceptUpgrade(req, socket);
    const serving = {
      [this.hosts.frontend]: this.api,
      [this.hosts.cloud]: this.cloud,
    };

    this.proxy = createServer((req, res) => {
      this.refused.push(req.url);
      res.writeHead(403).end();
    });
    const open = (req, socket, head) => {
      const [host, port] = req.url.split(":");
      const service = port === "443" ? serving[host] : undefined;
      if (!service) {
        this.refused.push(req.url);
        socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
        return;
      }
      socket.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      if (head.length) socket.unshift(head);
      service.acceptSocket(socket);
    };
    this.proxy.on("connect", (req, socket, head) => {
      this.tunnels.push(req.url);
      this.#tunnelSockets.add(socket);
      socket.on("close", () => this.#tunnelSockets.delete(socket));
      // A client that gives up on a held tunnel resets it.
      socket.on("error", () => undefined);
      if (this.silent) this.#held.push(() => !socket.destroyed && open(req, socket, head));
      else open(req, socket, head);
    });
    await new Promise((resolve) => this.proxy.listen(0, "127.0.0.1", resolve));
    return this;
  }

  /** Tunnel requests the silent proxy holds. */
  get held() {
    return this.#held.length;
  }

  /** Ends the silence: the held tunnels open (those still waiting), new ones open at once. */
  answer() {
    this.silent = false;
    for (const open of this.#held.splice(0)) open();
  }

  /** The environment that sends the program's HTTPS traffic through the proxy. */
  get proxyEnv() {
    const url = `http://127.0.0.1:${this.proxy.address().port}`;
    return {
      https_proxy: url,
      HTTPS_PROXY: url,
      no_proxy: "localhost,127.0.0.1",
      NO_PROXY: "localhost,127.0.0.1",
    };
  }

  async stop() {
    this.proxy?.closeAllConnections?.();
    for (const socket of this.#tunnelSockets) socket.destroy();
    await new Promise((resolve) => (this.proxy ? this.proxy.close(resolve) : resolve()));
    await this.relay.stop();
    await this.api.stop();
    await this.cloud.stop();
  }
}
