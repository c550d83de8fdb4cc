// Library changes kept outside the host store (keys, snippets) ask here for a full sync;
// the host store, which runs the syncs, answers. Neither store has to import the other.
type Push = () => Promise<void>;

let answer: Push = async () => undefined;

/** Called once by the store that runs the syncs. */
export function answerSyncRequests(push: Push): void {
  answer = push;
}

/** Asks for a full sync (one runs only for a signed-in user); resolves when it has ended. */
export function requestSync(): Promise<void> {
  return answer();
}
