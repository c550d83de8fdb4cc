// Typing a snippet into the active terminal, shared by the snippets panel and the palette.
import { useSessionStore } from "../../stores/sessionStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";

/** Types the command and a line feed into the active session; answers whether there was one. */
export function runInActiveTerminal(command: string): boolean {
  const { activeSessionId } = useWorkspaceStore.getState();
  if (!activeSessionId) return false;
  useSessionStore.getState().sendInput(activeSessionId, `${command}\n`);
  return true;
}
