// The program's name and version as the shell reports them from its configuration.
import { useEffect, useState } from "react";
import { PluginClient } from "../ipc/PluginClient";
import { isInsideShell } from "../platform/isInsideShell";

export interface AppInfo {
  name: string;
  /** Null until the shell has answered, and in a plain browser. */
  version: string | null;
}

const PRODUCT_NAME = "Tarvix";

/** Asks the shell when first drawn; a failed answer is logged and leaves the version unknown. */
export function useAppInfo(): AppInfo {
  const [info, setInfo] = useState<AppInfo>({ name: PRODUCT_NAME, version: null });
  useEffect(() => {
    if (!isInsideShell()) return;
    let gone = false;
    Promise.all([PluginClient.appName(), PluginClient.appVersion()]).then(
      ([name, version]) => gone || setInfo({ name, version }),
      (error) => console.error("Failed to read the application version:", error),
    );
    return () => {
      gone = true;
    };
  }, []);
  return info;
}
