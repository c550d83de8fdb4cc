// A page of another origin in the main view gets no bridge, and its calls are refused.
import { equal } from "../assert.mjs";

export const cases = {
  async "another origin has no bridge and is refused"({ session }) {
    await session.cmd("POST", "/url", { url: "about:blank" });
    equal(await session.execute("return typeof window.__TARVIX_BRIDGE__;"), "undefined");
    const answer = await session.executeAsync(
      `const done = arguments[0];
       const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarvix;
       if (!h) { done("no handler"); return; }
       h.postMessage({ token: "guess", kind: "invoke", cmd: "clear_user_session", bytes: false, args: "{}" })
         .then((v) => done("answered: " + v), (e) => done("refused: " + String(e && e.message || e)));`,
    );
    equal(answer.startsWith("refused") || answer === "no handler", true, answer);
  },
};
