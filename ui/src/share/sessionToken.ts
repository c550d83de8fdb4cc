// The signed-in session's token for the relay.
import type { TokenGetter } from "../api/cloudSync";

/** The token the getter yields, or null when it yields none or fails. */
export async function sessionToken(getToken: TokenGetter): Promise<string | null> {
  try {
    return (await getToken()) || null;
  } catch {
    return null;
  }
}
