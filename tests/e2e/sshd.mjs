// A real OpenSSH server on loopback for the end-to-end cases: its own host key and
// configuration in a temporary folder and the same throwaway login user as the C++ fixture.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { descendants } from "./processes.mjs";
import { sleep } from "./webdriver.mjs";

export const SSH_USER = "tarvixtest";
export const SSH_PASSWORD = "Tarvix-test-pw-1";

// Made once per machine; the lock is shared with the C++ fixture.
export function ensureUser() {
  execFileSync("flock", [
    "/tmp/tarvix-sshd-user.lock",
    "sh",
    "-c",
    `id -u ${SSH_USER} >/dev/null 2>&1 || useradd -m -s /bin/bash ${SSH_USER}`,
  ]);
  execFileSync("chpasswd", { input: `${SSH_USER}:${SSH_PASSWORD}\n` });
}

export function accepts(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, "127.0.0.1", () => {
      s.destroy();
      resolve(true);
    });
    s.on("error", () => resolve(false));
  });
}

export class Sshd {
  // Port 22 by default: the welcome screen's quick connection always uses it.
  // `extraConfig`: further lines of the server's configuration; `sftp`: the SFTP subsystem's command.
  async start({ port = 22, extraConfig = [], sftp = "internal-sftp" } = {}) {
    ensureUser();
    mkdirSync("/run/sshd", { recursive: true });
    this.port = port;
    this.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-sshd-"));
    const key = path.join(this.dir, "host_ed25519");
    execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", key]);
    this.hostKey = key;
    const config = path.join(this.dir, "sshd_config");
    writeFileSync(
      config,
      [
        "ListenAddress 127.0.0.1",
        `Port ${port}`,
        `HostKey ${key}`,
        "UsePAM no",
        "PasswordAuthentication yes",
        "KbdInteractiveAuthentication no",
        "StrictModes no",
        `PidFile ${path.join(this.dir, "sshd.pid")}`,
        `Subsystem sftp ${sftp}`,
        `AllowUsers ${SSH_USER}`,
        "PermitRootLogin no",
        "UseDNS no",
        "PrintMotd no",
        ...extraConfig,
        "",
      ].join("\n"),
    );
    this.config = config;
    return this.listen();
  }

  // Runs the server on its configuration until it accepts; after `kill`, it comes back with
  // the same host key.
  async listen() {
    this.child = spawn("/usr/sbin/sshd", ["-D", "-e", "-f", this.config], { stdio: ["ignore", "ignore", "pipe"] });
    this.log = "";
    this.child.stderr.on("data", (d) => (this.log += d));
    for (let i = 0; i < 100; i++) {
      if (await accepts(this.port)) return this;
      if (this.child.exitCode !== null) break;
      await sleep(50);
    }
    throw new Error(`sshd did not start on port ${this.port}:\n${this.log}`);
  }

  // After `kill`: comes back on the same port with a new host key, as a reinstalled server does.
  async renewHostKey() {
    rmSync(this.hostKey, { force: true });
    rmSync(`${this.hostKey}.pub`, { force: true });
    execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", this.hostKey]);
    return this.listen();
  }

  // The host key's SHA-256 fingerprint as ssh-keygen prints it, without its "SHA256:" tag.
  fingerprint() {
    const line = execFileSync("ssh-keygen", ["-l", "-E", "sha256", "-f", `${this.hostKey}.pub`], { encoding: "utf8" });
    return line.split(" ")[1].replace(/^SHA256:/, "");
  }

  // How many processes the server runs for connections (none when every session has ended).
  sessionProcesses() {
    return descendants(this.child.pid).length;
  }

  // Ends the server and every session it started, as a server that goes down does.
  async kill() {
    const pids = [this.child.pid, ...descendants(this.child.pid)];
    for (const pid of pids) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Already gone.
      }
    }
    await sleep(100);
  }

  // Stops the server and every session it started.
  async stop() {
    await this.kill();
    rmSync(this.dir, { recursive: true, force: true });
  }
}
