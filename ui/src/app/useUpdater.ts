// The update check through the shell's update plugin. The main window's permission set
// grants none of its commands, so inside the shell every check ends with the refusal text
// in `error` and no update shown.
import { useCallback, useEffect, useState } from "react";
import { errorText } from "../ipc/errorText";
import { PluginClient } from "../ipc/PluginClient";
import { isInsideShell } from "../platform/isInsideShell";

export interface UpdaterView {
  checking: boolean;
  available: boolean;
  version: string | null;
  body: string | null;
  downloading: boolean;
  error: string | null;
}

export interface Updater extends UpdaterView {
  checkForUpdates: () => Promise<void>;
  downloadAndInstall: () => Promise<void>;
}

const initial: UpdaterView = {
  checking: false,
  available: false,
  version: null,
  body: null,
  downloading: false,
  error: null,
};

/** The failure's own text, or `fallback` when it carries none. */
function failureText(error: unknown, fallback: string): string {
  return error === undefined || error === null ? fallback : errorText(error) || fallback;
}

export function useUpdater(): Updater {
  const [view, setView] = useState<UpdaterView>(initial);

  const checkForUpdates = useCallback(async () => {
    setView((v) => ({ ...v, checking: true, error: null }));
    try {
      const update = await PluginClient.updaterCheck();
      if (!update) return setView(initial);
      setView({ ...initial, available: true, version: update.version, body: update.body ?? null });
    } catch (error) {
      setView((v) => ({ ...v, checking: false, error: failureText(error, "Failed to check for updates") }));
    }
  }, []);

  const downloadAndInstall = useCallback(async () => {
    setView((v) => ({ ...v, downloading: true, error: null }));
    try {
      const update = await PluginClient.updaterCheck();
      if (!update) return setView((v) => ({ ...v, downloading: false, available: false }));
      // The progress is not shown, so no progress channel is opened.
      await PluginClient.updaterDownloadAndInstall(update.rid);
    } catch (error) {
      setView((v) => ({ ...v, downloading: false, error: failureText(error, "Failed to install update") }));
    }
  }, []);

  useEffect(() => {
    if (isInsideShell()) void checkForUpdates();
  }, [checkForUpdates]);

  return { ...view, checkForUpdates, downloadAndInstall };
}
