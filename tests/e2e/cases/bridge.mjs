// The page bridge of the real program: commands, their errors and the window's metadata.
import { equal, equalDeep } from "../assert.mjs";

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
  async "the bridge cannot be replaced by the page"({ session }) {
    const same = await session.execute(
      "const b = window.__TARVIX_BRIDGE__; try { window.__TARVIX_BRIDGE__ = {}; } catch (e) {} return window.__TARVIX_BRIDGE__ === b;",
    );
    equal(same, true);
  },
};
