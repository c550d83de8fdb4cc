// A real Dropbear server on loopback for the end-to-end cases: its own host key and log in a
// temporary folder and the same throwaway login user as the OpenSSH fixture.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { descendants } from "./processes.mjs";
import { accepts, ensureUser } from "./sshd.mjs";
import { sleep } from "./webdriver.mjs";

export class Dropbear {
  // `command`: a program that Dropbear runs instead of every shell, command and subsystem,
  // with what the client asked for in SSH_ORIGINAL_COMMAND.
  async start({ port = 22, command } = {}) {
    ensureUser();
    this.port = port;
    this.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-dropbear-"));
    const key = path.join(this.dir, "host_ed25519");
    execFileSync("dropbearkey", ["-t", "ed25519", "-f", key], { stdio: "ignore" });
    // -F -E: in the foreground, logging to standard error; -m -w: no motd, no root logins.
    const args = ["-F", "-E", "-m", "-w", "-r", key, "-p", `127.0.0.1:${port}`, "-P", path.join(this.dir, "pid")];
    if (command) args.push("-c", command);
    this.child = spawn("/usr/sbin/dropbear", args, { stdio: ["ignore", "ignore", "pipe"] });
    this.log = "";
    this.child.stderr.on("data", (d) => (this.log += d));
    for (let i = 0; i < 100; i++) {
      if (await accepts(port)) return this;
      if (this.child.exitCode !== null) break;
      await sleep(50);
    }
    throw new Error(`dropbear did not start on port ${port}:\n${this.log}`);
  }

  // The log's lines that tell of a connection process that failed: a failed assertion, or an
  // exit that is not the client's goodbye.
  failures() {
    return this.log
      .split("\n")
      .filter((l) => l.includes("Failed assertion") || (l.includes("Exit (") && !l.includes("Disconnect received")));
  }

  // How many logins the server has let in.
  logins() {
    return this.log.split("\n").filter((l) => l.includes("auth succeeded")).length;
  }

  // Stops the server and every session it started.
  async stop() {
    for (const pid of [this.child.pid, ...descendants(this.child.pid)]) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Already gone.
      }
    }
    await sleep(100);
    rmSync(this.dir, { recursive: true, force: true });
  }
}
