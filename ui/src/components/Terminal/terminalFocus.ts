// Giving a session's terminal the keyboard from outside its pane (a click on its tab).
const focusers = new Map<string, () => void>();

/** Makes `focus` the way to give the session's terminal the keyboard; answers the undoing. */
export function registerTerminalFocus(sessionId: string, focus: () => void): () => void {
  focusers.set(sessionId, focus);
  return () => {
    if (focusers.get(sessionId) === focus) focusers.delete(sessionId);
  };
}

/** Gives the session's terminal the keyboard, when it has one. */
export function focusTerminal(sessionId: string): void {
  focusers.get(sessionId)?.();
}
