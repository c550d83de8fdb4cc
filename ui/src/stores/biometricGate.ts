// The check that runs before a session is opened to a host that requires biometrics.
import { IpcClient } from "../ipc/IpcClient";
import { PluginClient } from "../ipc/PluginClient";
import { useHostStore } from "./hostStore";

export const BIOMETRIC_FAILED = "Biometric authentication cancelled or failed.";

/** True when the user agent names a mobile device. */
export function isMobileUserAgent(userAgent: string): boolean {
  return /android|iphone|ipad|ipod/i.test(userAgent);
}

function callErrorText(error: unknown): string {
  if (typeof error === "string" && error) return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message ? message : BIOMETRIC_FAILED;
}

/** Resolves when the host may be connected; rejects with the check's failure text. */
export async function biometricGate(hostId: string): Promise<void> {
  const found = useHostStore.getState().findHost(hostId);
  if (!found || !found.host.require_biometrics) return;
  const reason = `Unlock connection to ${found.host.name}`;
  // A mobile web view asks the mobile biometric plugin.
  if (isMobileUserAgent(typeof navigator === "undefined" ? "" : navigator.userAgent)) {
    try {
      await PluginClient.biometricAuthenticate(reason);
    } catch {
      throw new Error(BIOMETRIC_FAILED);
    }
    return;
  }
  let passed: boolean;
  try {
    passed = await IpcClient.authenticateBiometricsDesktop(reason);
  } catch (error) {
    throw new Error(callErrorText(error));
  }
  if (!passed) throw new Error(BIOMETRIC_FAILED);
}
