// The peer terminal's way in: `ssh` with a key of its own to the benchmark's sshd, so that it
// logs in without a password prompt.
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { SSH_USER } from "../tests/e2e/sshd.mjs";

// A fresh key in `dir` and the authorized_keys file for the server, readable by its user.
export function clientKey(dir) {
  const key = path.join(dir, "client_ed25519");
  execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", key]);
  const authorized = path.join(dir, "authorized_keys");
  writeFileSync(authorized, readFileSync(`${key}.pub`));
  chmodSync(dir, 0o755);
  chmodSync(authorized, 0o644);
  return { key, authorized };
}

// The `ssh -tt` command line to the loopback server, as one shell word list.
export function sshCommand(key) {
  return `ssh -i ${key} -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -tt ${SSH_USER}@127.0.0.1`;
}
