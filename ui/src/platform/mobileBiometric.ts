// The mobile biometric plugin's two commands; loaded on demand on mobile user agents only.
import { invoke } from "../ipc/bridge";

export interface BiometricStatus {
  isAvailable: boolean;
  biometryType?: number;
  error?: string;
}

/** The device's biometric capability. */
export function checkStatus(): Promise<BiometricStatus> {
  return invoke<BiometricStatus>("plugin:biometric|status");
}

/** Resolves when the user passes the check; rejects when it is cancelled or fails. */
export function authenticate(reason: string): Promise<void> {
  return invoke<void>("plugin:biometric|authenticate", { reason });
}
