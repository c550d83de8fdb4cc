// Answers the page's confirmation questions in tests, as a user clicking the dialog would.
import { useDialogStore } from "../../../src/stores/dialogStore";

export interface Answering {
  /** The questions asked so far, oldest first. */
  asked: string[];
  /** The answer to give from now on. */
  answer: boolean;
  stop: () => void;
}

/** Answers every question the page asks with `answer` until stopped. */
export function answerQuestions(answer: boolean): Answering {
  const answering: Answering = {
    asked: [],
    answer,
    stop: () => undefined,
  };
  const take = () => {
    const first = useDialogStore.getState().confirmations[0];
    if (!first) return;
    answering.asked.push(first.message);
    first.answer(answering.answer);
  };
  answering.stop = useDialogStore.subscribe(take);
  take();
  return answering;
}
