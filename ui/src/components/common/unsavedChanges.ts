// What the open drawer holds unsaved: its forms and the editor say so while it is true, and
// the drawer asks before Escape throws it away.
import { useEffect } from "react";
import { askConfirmation } from "../../stores/dialogStore";

const holders = new Set<symbol>();

/** The question asked before unsaved input is dropped. */
export const DISCARD_QUESTION = "Discard unsaved changes?";

/** Marks the caller's input as unsaved while `unsaved` is true and the caller is drawn. */
export function useUnsavedChanges(unsaved: boolean): void {
  useEffect(() => {
    if (!unsaved) return;
    const holder = Symbol("unsaved");
    holders.add(holder);
    return () => {
      holders.delete(holder);
    };
  }, [unsaved]);
}

/** Whether nothing unsaved is held, or the user agrees to drop it. */
export async function mayDiscard(): Promise<boolean> {
  return holders.size === 0 || askConfirmation(DISCARD_QUESTION, "Discard");
}
