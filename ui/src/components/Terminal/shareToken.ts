// The signed-in user's token getter, as the host store holds it now.
import { useHostStore } from "../../stores/hostStore";

/** Asks the host store's current getter; null when nobody is signed in. */
export async function currentToken(): Promise<string | null> {
  const getter = useHostStore.getState().getToken;
  return getter ? getter() : null;
}
