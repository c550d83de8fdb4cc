// Opening an address in the system's default browser through the shell's "open".
import { useCallback } from "react";
import { PluginClient } from "../ipc/PluginClient";

/** A function that opens the address; a failure is not reported. */
export function useOpenInBrowser(): (url: string) => void {
  return useCallback((url: string) => {
    PluginClient.shellOpen(url).catch(() => undefined);
  }, []);
}
