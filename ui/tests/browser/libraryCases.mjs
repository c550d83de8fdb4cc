// Library cases on the real page in the real browser, clicked as a person does, against the
// scripted bridge: connecting from the sidebar and the sync key dialog of the key vault.
import { deepStrictEqual as equalDeep, strictEqual as equal, ok } from "node:assert/strict";
import { T, group, host } from "../shared/records.mjs";

const tree = [
  {
    group: group("g1", T, { name: "Servers" }),
    children: [],
    hosts: [host("h1", T, { name: "web-1", hostname: "web-1.example.test" })],
  },
];

async function openPage(page, origin, answers) {
  await page.addInitScript((a) => Object.assign(window.__answers, a), answers);
  await page.goto(origin + "/");
  await page.waitForFunction(() => document.getElementById("root").childElementCount > 0);
}

const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).length, cmd);
const answer = (page, cmd, value) =>
  page.evaluate(
    ([c, v]) => {
      window.__answers[c] = v;
    },
    [cmd, value],
  );
// Lets the page settle: every answer is in and React has drawn what followed. Only what must
// not happen is judged after it; what must happen is waited for.
const settle = (page) => page.waitForTimeout(300);
// The count of a command's calls once it reaches `expected` (or by a limit only a fault misses),
// after a settle for calls that should not come.
async function callsOnceAt(page, cmd, expected) {
  await page
    .waitForFunction(([c, n]) => window.__calls.filter((x) => x.cmd === c).length >= n, [cmd, expected], {
      timeout: 20000,
    })
    .catch(() => undefined);
  await settle(page);
  return calls(page, cmd);
}

export const cases = {
  async "sidebar: a double-click opens one session on a host not connected, one more on a connected one"({
    page,
    origin,
  }) {
    await openPage(page, origin, { get_groups_tree: tree });
    await page.locator('[data-group-id="g1"]').click();
    const row = page.locator('[data-host-id="h1"]');
    let n = 0;
    for (const [status, expected] of [
      ["connecting", 1],
      ["connected", 2],
    ]) {
      await answer(page, "connect_ssh", {
        id: `s${++n}`,
        host_id: "h1",
        hostname: "web-1.example.test",
        name: "web-1",
        status,
        require_biometrics: false,
        tunnel_type: "none",
      });
      await row.dblclick();
      equal(
        await callsOnceAt(page, "connect_ssh", expected),
        expected,
        `after the double-click while ${status === "connecting" ? "not " : ""}connected`,
      );
      if (status === "connecting") await answer(page, "connect_ssh", { reject: "no further session expected" });
    }
  },

  async "sync key dialog: after a failed read Generate stays disabled until a read succeeds"({ page, origin }) {
    await openPage(page, origin, { get_sync_key: { reject: "Cannot reach the Secret Service" } });
    await page.getByRole("button", { name: "Create or Join" }).click();
    await page.getByRole("menuitem", { name: "SSH Key Vault" }).click();
    await page.getByTitle("Setup E2EE Cloud Sync").click();
    const generate = page.getByRole("button", { name: "Generate New Recovery Key" });
    await settle(page);
    ok(await generate.isDisabled());
    await generate.click({ force: true });
    await settle(page);
    equal(await calls(page, "generate_sync_key"), 0);

    await page.locator(".modal").getByTitle("Close").click();
    await answer(page, "get_sync_key", null);
    await answer(page, "generate_sync_key", btoa("k".repeat(32)));
    await page.getByTitle("Setup E2EE Cloud Sync").click();
    for (const end = Date.now() + 20000; !(await generate.isEnabled()) && Date.now() < end;) {
      await page.waitForTimeout(50);
    }
    ok(await generate.isEnabled());
    await generate.click();
    await page.getByText("E2EE Key Vault Sync is active on this device.").waitFor();
    equalDeep(await calls(page, "generate_sync_key"), 1);
  },
};
