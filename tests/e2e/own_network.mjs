// As root a run moves into a network namespace of its own, so its loopback is private:
// it may serve on the ports real servers use (SSH on 22) without meeting the machine's own
// services or another run.
import { spawnSync } from "node:child_process";

const OWN_NETWORK = "TARVIX_E2E_OWN_NETWORK";

/** Runs this script again inside its own network namespace and exits with its status; returns
 *  when it already runs in one, or when it cannot have one. */
export function enterOwnNetwork() {
  if (process.env[OWN_NETWORK] === "1" || process.getuid?.() !== 0) return;
  if (spawnSync("unshare", ["--net", "true"]).status !== 0) return;
  const inner = spawnSync(
    "unshare",
    ["--net", "--", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, ...process.argv.slice(1)],
    { stdio: "inherit", env: { ...process.env, [OWN_NETWORK]: "1" } },
  );
  process.exit(inner.status ?? 1);
}
