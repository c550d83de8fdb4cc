// The test desktop's keyring as its owner changes it over the Secret Service's own D-Bus
// interface: the default collection locked, so that saving a secret there is refused while
// the unlocked session collection is still read, and writing moved back to one that is open.
import { execFileSync } from "node:child_process";

const LOGIN = "/org/freedesktop/secrets/collection/login";
const SESSION = "/org/freedesktop/secrets/collection/session";

function service(desktop, method, ...args) {
  return execFileSync(
    "dbus-send",
    [
      "--session",
      "--print-reply",
      "--dest=org.freedesktop.secrets",
      "/org/freedesktop/secrets",
      `org.freedesktop.Secret.Service.${method}`,
      ...args,
    ],
    { env: desktop.env, encoding: "utf8" },
  );
}

/** Locks the login collection and makes it the default one: new secrets are refused. */
export function refuseNewSecrets(desktop) {
  service(desktop, "Lock", `array:objpath:${LOGIN}`);
  service(desktop, "SetAlias", "string:default", `objpath:${LOGIN}`);
}

/** Makes the unlocked session collection the default one: new secrets are kept again. */
export function keepNewSecrets(desktop) {
  service(desktop, "SetAlias", "string:default", `objpath:${SESSION}`);
}

/** The secret stored under the service and account, or null. */
export function storedSecret(desktop, serviceName, account) {
  try {
    return execFileSync("secret-tool", ["lookup", "service", serviceName, "account", account], {
      env: desktop.env,
      encoding: "utf8",
    });
  } catch {
    return null;
  }
}
