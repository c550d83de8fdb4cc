// The peer terminal's way in (`ssh` with a key of its own to the benchmark's sshd, so that it
// logs in without a password prompt), and the window that the benchmarks beside it share.
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { SSH_USER, Sshd } from "../tests/e2e/sshd.mjs";
import { Desktop } from "../tests/e2e/webdriver.mjs";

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

/** A benchmark's window: the desktop, a folder of the run's own with the peers' key, the loopback
 *  server on its default port (the peers' `ssh` names none) that takes that key, and the program
 *  started on the desktop with its page loaded. `stop()` ends them all. */
export async function benchWindow(binary) {
  const desktop = await new Desktop().start();
  const dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-bench-"));
  const { key, authorized } = clientKey(dir);
  const sshd = await new Sshd().start({ extraConfig: [`AuthorizedKeysFile ${authorized}`] });
  let session;
  const stop = async () => {
    await session?.end();
    await sshd.stop();
    await desktop.stop();
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    session = await desktop.launch(path.resolve(binary));
    await session.waitForPage();
  } catch (e) {
    await stop();
    throw e;
  }
  return { desktop, dir, key, sshd, session, stop };
}
