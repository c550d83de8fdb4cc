// An OpenSSH server on loopback for the end-to-end cases: its host key, configuration and
// authorized keys in a temporary folder, a free port, and a throwaway login user.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { freePort, sleep } from "./webdriver.mjs";

export const SSH_USER = "tarvixtest";

/** The process and all its descendants, parents first. */
function processTree(root) {
  const parentOf = new Map();
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      parentOf.set(Number(pid), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parentOf) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

function portOpen(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, "127.0.0.1", () => {
      s.destroy();
      resolve(true);
    });
    s.on("error", () => resolve(false));
  });
}

export class Sshd {
  /** Starts the server (as root); the login user is made once per machine. */
  async start() {
    try {
      execFileSync("id", [SSH_USER], { stdio: "ignore" });
    } catch {
      execFileSync("useradd", ["-m", "-s", "/bin/bash", SSH_USER]);
    }
    this.home = `/home/${SSH_USER}`;
    // The cases' remote files live in a folder of the user's home that goes with the server.
    this.folderName = `tarvix-e2e-${process.pid}`;
    this.folder = path.join(this.home, this.folderName);
    mkdirSync(this.folder, { recursive: true });
    execFileSync("chown", [`${SSH_USER}:${SSH_USER}`, this.folder]);
    mkdirSync("/run/sshd", { recursive: true });
    this.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-sshd-"));
    // sshd reads the authorized keys as the login user.
    chmodSync(this.dir, 0o755);
    execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", path.join(this.dir, "host_key")]);
    // The client's key: the cases' hosts log in with it from its file.
    this.keyPath = path.join(this.dir, "client_key");
    execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", this.keyPath]);
    writeFileSync(path.join(this.dir, "authorized_keys"), readFileSync(`${this.keyPath}.pub`));
    this.port = await freePort();
    const config = [
      "ListenAddress 127.0.0.1",
      `Port ${this.port}`,
      `HostKey ${path.join(this.dir, "host_key")}`,
      "UsePAM no",
      "PasswordAuthentication no",
      "PubkeyAuthentication yes",
      `AuthorizedKeysFile ${path.join(this.dir, "authorized_keys")}`,
      "StrictModes no",
      `PidFile ${path.join(this.dir, "sshd.pid")}`,
      "Subsystem sftp internal-sftp",
      `AllowUsers ${SSH_USER}`,
      "PrintMotd no",
      "PrintLastLog no",
    ];
    writeFileSync(path.join(this.dir, "sshd_config"), config.join("\n") + "\n");
    this.child = spawn("/usr/sbin/sshd", ["-D", "-e", "-f", path.join(this.dir, "sshd_config")], { stdio: "ignore" });
    for (let i = 0; i < 100 && !(await portOpen(this.port)); i++) await sleep(100);
    if (!(await portOpen(this.port))) throw new Error("sshd did not start");
    return this;
  }

  /** Writes a file into the cases' folder, owned by the login user; answers its path. */
  writeFile(name, content, mode = 0o644) {
    const file = path.join(this.folder, name);
    writeFileSync(file, content, { mode });
    execFileSync("chown", [`${SSH_USER}:${SSH_USER}`, file]);
    execFileSync("chmod", [mode.toString(8), file]);
    return file;
  }

  /** Stops the server and the sessions it started, by process id. */
  stop() {
    if (this.child) for (const pid of processTree(this.child.pid).reverse()) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    rmSync(this.dir, { recursive: true, force: true });
    if (this.folder) rmSync(this.folder, { recursive: true, force: true });
  }
}
