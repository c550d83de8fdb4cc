// The native side's preparation, sendable before the plugin's page module (with the SDK) has
// loaded: this module is part of the page's main script.
import { PluginClient } from "../ipc/PluginClient";
import type { ClerkInitializeResult } from "../ipc/types";

/** Sends "plugin:clerk|initialize" now. Its failure is for the one who awaits the answer, so
 *  an answer nobody awaits is no unhandled rejection. */
export function startNativePreparation(): Promise<ClerkInitializeResult> {
  const answer = PluginClient.clerkInitialize();
  answer.catch(() => undefined);
  return answer;
}
