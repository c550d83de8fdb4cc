// The native file dialogs, as the remote file panel uses them.
import { PluginClient } from "../ipc/PluginClient";

/** The chosen download target, or null when the dialog was cancelled. */
export async function chooseSaveTarget(suggestedName: string): Promise<string | null> {
  const path = await PluginClient.dialogSave({ defaultPath: suggestedName });
  return path ?? null;
}

/** The chosen local files in the dialog's order, or null when it was cancelled. */
export async function chooseUploadFiles(): Promise<string[] | null> {
  const chosen = await PluginClient.dialogOpen({ multiple: true, directory: false });
  if (chosen === null || chosen === undefined) return null;
  return Array.isArray(chosen) ? chosen : [chosen];
}
