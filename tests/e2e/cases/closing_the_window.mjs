// Closing the window as a person does, with its close button: a change of the authentication
// plugin's store made right before, still inside the store's save delay, is kept.
import { equal, equalDeep } from "../assert.mjs";
import { programPid } from "../flood.mjs";
import { Page } from "../page.mjs";
import { running } from "../processes.mjs";
import { closeButton } from "../window.mjs";

const setHeader = (session, header) => session.invoke("plugin:clerk|set_client_authorization_header", { header });

export const cases = {
  async "a store change made just before the window closes is there after a restart"({ session, desktop, binary }) {
    const header = `Bearer e2e-closing-${process.pid}`;
    // The window at rest after its start, as a person finds it before closing it, and the
    // store's sealing key made by a first change, so that the last one is quick.
    const page = new Page(session);
    await page.text("No Connections", "h3");
    await page.settled();
    equalDeep(await setHeader(session, "Bearer e2e-first"), { ok: true, value: null });
    const pid = programPid(desktop);
    const button = await closeButton(desktop);
    equalDeep(await setHeader(session, header), { ok: true, value: null });
    await button.press();
    await page.until(async () => !running(pid), "the program to end once its window closed");
    await session.end();

    const again = await desktop.launch(binary);
    try {
      await again.waitForPage();
      equal((await again.invoke("plugin:clerk|get_client_authorization_header", {})).value, header);
    } finally {
      await again.end();
    }
  },
};
