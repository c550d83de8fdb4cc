// The page's own dialogs: yes-or-no questions, asked one at a time in the order they came,
// and a notice about something that went wrong.
import { create } from "zustand";

export interface Confirmation {
  message: string;
  /** The label of the button that says yes. */
  confirmLabel: string;
  answer: (yes: boolean) => void;
}

export interface DialogState {
  /** Questions waiting for an answer; the first is shown. */
  confirmations: Confirmation[];
  /** A failure to show until it is dismissed. */
  notice: string | null;
  showNotice: (text: string) => void;
  dismissNotice: () => void;
}

export const useDialogStore = create<DialogState>()((set) => ({
  confirmations: [],
  notice: null,
  showNotice: (text) => set({ notice: text }),
  dismissNotice: () => set({ notice: null }),
}));

/** Asks the user in the page's confirmation dialog; resolves with the answer. */
export function askConfirmation(message: string, confirmLabel = "OK"): Promise<boolean> {
  return new Promise((resolve) => {
    const confirmation: Confirmation = {
      message,
      confirmLabel,
      answer: (yes) => {
        useDialogStore.setState((s) => ({ confirmations: s.confirmations.filter((c) => c !== confirmation) }));
        resolve(yes);
      },
    };
    useDialogStore.setState((s) => ({ confirmations: [...s.confirmations, confirmation] }));
  });
}
