// The user's database files in the real program's data folder.
import { existsSync } from "node:fs";
import path from "node:path";
import { equal, equalDeep } from "../assert.mjs";
import { Page } from "../page.mjs";

const dataFolder = (desktop) => path.join(desktop.dir, "data", "com.tarvix.ssh");

export const cases = {
  async "the guest's database is made in the data folder"({ session, desktop }) {
    // The page opens the guest's database itself at start; its library shown means it has.
    const page = new Page(session);
    await page.text("No Connections");
    await page.until(
      async () => existsSync(path.join(dataFolder(desktop), "tarvix_local.db")),
      "the page's guest database",
    );
    equalDeep(await session.invoke("initialize_user_session", { userId: "local" }), { ok: true, value: null });
    equal(existsSync(path.join(dataFolder(desktop), "tarvix_local.db")), true);
  },
  async "a signed-in user gets a file of their own and the guest file is renamed"({ session, desktop }) {
    equalDeep(await session.invoke("initialize_user_session", { userId: "user:42/x" }), { ok: true, value: null });
    equal(existsSync(path.join(dataFolder(desktop), "tarvix_user_42_x.db")), true);
    equal(existsSync(path.join(dataFolder(desktop), "tarvix_local.migrated.db")), true);
    equal(existsSync(path.join(dataFolder(desktop), "tarvix_local.db")), false);
  },
  async "after clearing, database commands are refused"({ session }) {
    equalDeep(await session.invoke("clear_user_session", {}), { ok: true, value: null });
    equalDeep(await session.invoke("get_groups_tree", {}), {
      ok: false,
      error: "Database not initialized. Please log in.",
    });
  },
};
