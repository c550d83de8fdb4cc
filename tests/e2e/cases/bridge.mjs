// The page bridge of the real program: commands, their errors and the window's metadata.
import { equal, equalDeep } from "../assert.mjs";
import { sleep } from "../webdriver.mjs";

// Emits an event from the page and answers the payload its own listener then gets.
const echo = (session, payload) =>
  session.executeAsync(
    `const [payload, done] = arguments;
     const bridge = window.__TARVIX_BRIDGE__;
     bridge.listen("echo-probe", (e) => done(e.payload)).then(() => bridge.emit("echo-probe", payload));`,
    [payload],
  );

export const cases = {
  async "an unknown command is not found"({ session }) {
    equalDeep(await session.invoke("no_such_command", {}), {
      ok: false,
      error: "Command no_such_command not found",
    });
  },
  async "a missing argument gets the shell's text"({ session }) {
    equalDeep(await session.invoke("initialize_user_session", {}), {
      ok: false,
      error:
        "invalid args `userId` for command `initialize_user_session`: command initialize_user_session missing required key userId",
    });
  },
  async "a command answers through the bridge"({ session }) {
    equalDeep(await session.invoke("initialize_user_session", { userId: "local" }), { ok: true, value: null });
  },
  async "the window label is main"({ session }) {
    equal(await session.execute("return window.__TARVIX_BRIDGE__.metadata.currentWindow.label;"), "main");
  },
  async "events reach the page's listeners, also after the page reloads"({ session }) {
    equalDeep(await echo(session, { n: 1, text: "before" }), { n: 1, text: "before" });
    await session.execute("window.__reloaded = false; location.reload();");
    for (;;) {
      const fresh = await session
        .execute(
          "return window.__reloaded === undefined && document.readyState === 'complete' && !!window.__TARVIX_BRIDGE__;",
        )
        .catch(() => false);
      if (fresh) break;
      await sleep(100);
    }
    equalDeep(await echo(session, { n: 2, text: "after" }), { n: 2, text: "after" });
  },
  async "the bridge cannot be replaced by the page"({ session }) {
    const same = await session.execute(
      "const b = window.__TARVIX_BRIDGE__; try { window.__TARVIX_BRIDGE__ = {}; } catch (e) {} return window.__TARVIX_BRIDGE__ === b;",
    );
    equal(same, true);
  },
};
