// Two devices of one user, each the real program on a desktop of its own (own data folder
// and keyring), syncing through the cloud stand-in: the second takes the first's sync key,
// both change the library while the cloud is unreachable, and one sync each brings the
// newest copy of every host and every group to the cloud, sealed, with nothing sent twice.
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { signIn as signInAs } from "../account.mjs";
import { equal, equalDeep, ok } from "../assert.mjs";
import { addGroup, addHost, fillField } from "../library.mjs";
import { OutsideServices } from "../outside_services.mjs";
import { Page } from "../page.mjs";
import { Desktop } from "../webdriver.mjs";

const EMAIL = "ada@example.com";
const SEALED = "enc:v1:";
const run = { services: null, dir: null, launch: null, a: null, b: null, second: null };

export async function prepare({ binary }) {
  run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-two-devices-"));
  run.services = await new OutsideServices().start(run.dir);
  run.services.api.addUser(EMAIL, { firstName: "Ada", lastName: "Lovelace" });
  run.launch = {
    binary: path.join(path.dirname(binary), "fixtures", "tarvix_trusting"),
    args: ["--automation", `--trust-certificate=${run.services.certificateFile}`],
  };
  return {
    desktopOptions: { extraEnv: run.services.proxyEnv },
    ...run.launch,
    finish: async () => {
      await run.services.stop();
      rmSync(run.dir, { recursive: true, force: true });
    },
  };
}

export async function teardown() {
  if (run.second?.session) await run.second.session.end();
  if (run.second?.desktop) await run.second.desktop.stop();
}

const signIn = (page) => signInAs(page, run.services.api, EMAIL, "Ada Lovelace");
const cloudHosts = () => run.services.cloud.list("hosts");
const cloudNames = (kind) =>
  run.services.cloud
    .list(kind)
    .map((r) => r.name)
    .sort();

async function renameHost(page, from, to) {
  await page.rightClick(await page.text(from, "span"));
  await page.clickText("Edit Host", "button");
  await fillField(page, "Primary App Server", to);
  await page.clickCss('form.drawer-form button[type="submit"]');
  await page.gone(".drawer-panel");
}

/** The sync key dialog of the key vault; `then` runs with it open, then the drawer closes. */
async function inSyncKeyDialog(page, then) {
  await page.clickText("Create or Join", "button");
  await page.clickText("SSH Key Vault", "button");
  await page.clickCss('button[title="Setup E2EE Cloud Sync"], button[title="E2EE Cloud Sync Active"]');
  const answer = await then();
  await page.clickCss('.modal button[title="Close"]');
  await page.clickCss(".drawer-panel button.drawer-close");
  await page.gone(".drawer-panel");
  return answer;
}

// The sidebar's sync button, whose title also says why the last sync failed.
const SYNC_BUTTON = 'button[title^="Sync with Cloud"]';

/** Clicks the sidebar's sync button and waits until that sync has ended. */
async function syncNow(page) {
  const before = run.services.cloud.requests.filter((r) => r.method === "GET").length;
  await page.clickCss(SYNC_BUTTON);
  await page.until(async () => run.services.cloud.requests.filter((r) => r.method === "GET").length > before, "a pull");
  await page.until(async () => (await page.all(`${SYNC_BUTTON}.syncing`)).length === 0, "the sync to end", 20000);
}

/** The sync button's title and whether it shows the last sync as failed. */
const syncButton = (page) =>
  page.session.execute(
    `const b = document.querySelector(arguments[0]);
     return { title: b.title, failed: b.classList.contains("sync-failed") };`,
    [SYNC_BUTTON],
  );

async function showsAll(page, group, names) {
  if ((await page.allByText(names[0], "span")).length === 0) await page.clickText(group, "span");
  for (const name of names) await page.text(name, "span", 20000);
}

export const cases = {
  async "the first device signs in and its library reaches the cloud sealed"({ session }) {
    const a = (run.a = new Page(session));
    await addGroup(a, "Shared");
    await addHost(a, { group: "Shared", name: "web", hostname: "10.0.0.1" });
    await signIn(a);
    await a.until(async () => cloudHosts().length === 1, "the host in the cloud", 20000);
    const [web] = cloudHosts();
    ok(web.hostname.startsWith(SEALED) && web.username.startsWith(SEALED), JSON.stringify(web));
  },

  async "the second device signs in, takes the sync key from the first and gets the library"() {
    const desktop = await new Desktop().start({ extraEnv: run.services.proxyEnv });
    run.second = { desktop };
    run.second.session = await desktop.launch(run.launch.binary, run.launch.args);
    await run.second.session.waitForPage();
    const b = (run.b = new Page(run.second.session));
    await signIn(b);
    await b.text("Shared", "span", 20000);

    let key = "";
    await inSyncKeyDialog(run.a, () =>
      run.a.until(async () => {
        key = await run.a.property(await run.a.css(".modal input.mono[readonly]"), "value");
        return key.length > 40;
      }, "the first device's sync key"),
    );
    await inSyncKeyDialog(b, async () => {
      await fillField(b, "Paste your 32-byte recovery key...", key);
      await b.clickText("Save", "button");
      await b.text("E2EE Key Vault Sync is active on this device.", "div");
    });
    await showsAll(b, "Shared", ["web"]);
  },

  async "changes made on both while the cloud is unreachable meet in one sync each"() {
    const { a, b, services } = run;
    await showsAll(a, "Shared", ["web"]);
    services.cloud.scripted.set("GET /v1/sync", { status: 503, body: "unavailable" });
    await renameHost(a, "web", "web-one");
    await addHost(a, { group: "Shared", name: "a-box", hostname: "10.0.0.2" });
    await addGroup(a, "servers of one");
    await renameHost(b, "web", "web-two"); // the later change of the same host
    await addHost(b, { group: "Shared", name: "b-box", hostname: "10.0.0.3" });
    await addGroup(b, "servers of two");
    equalDeep(cloudNames("hosts"), ["web"]);
    const failedThen = {
      title: "Sync with Cloud — the last sync failed: Cloud sync pull failed (503): unavailable",
      failed: true,
    };
    for (const page of [a, b]) {
      let shown = null;
      await page.until(
        async () => JSON.stringify((shown = await syncButton(page))) === JSON.stringify(failedThen),
        () => `the sync button to show the failed sync: ${JSON.stringify(shown)}`,
      );
    }
    services.cloud.scripted.clear();

    await syncNow(a);
    await syncNow(b);
    // After one sync each the cloud holds the newest copy of everything, sealed.
    equalDeep(cloudNames("hosts"), ["a-box", "b-box", "web-two"]);
    equalDeep(cloudNames("groups"), ["Shared", "servers of one", "servers of two"]);
    for (const h of cloudHosts()) ok(h.hostname.startsWith(SEALED) && h.username.startsWith(SEALED), JSON.stringify(h));
    await showsAll(b, "Shared", ["web-two", "a-box", "b-box"]);
    await b.text("servers of one", "span");

    // The first device only has to take it in: nothing is left for it to send.
    const pushes = services.cloud.pushes().length;
    await syncNow(a);
    equal(services.cloud.pushes().length, pushes);
    await showsAll(a, "Shared", ["web-two", "a-box", "b-box"]);
    await a.text("servers of two", "span");
    equal((await a.allByText("web-one", "span")).length, 0);
  },

  async "a sync the cloud answers wrongly shows on the sync button as failed, and why, until one succeeds"() {
    const { a, services } = run;
    const answers = [
      [{ status: 500, body: "internal error" }, "Cloud sync pull failed (500): internal error"],
      [{ status: 200, body: '{"hosts": [' }, "Cloud sync pull failed: the answer is not valid JSON"],
      [{ status: 200, body: `${"[".repeat(100000)}${"]".repeat(100000)}` }, 'Cloud sync answer has no "hosts" list'],
      [{ status: 200, body: "null" }, 'Cloud sync answer has no "hosts" list'],
      [{ status: 200, body: '{"hosts": 7, "groups": []}' }, 'Cloud sync answer has no "hosts" list'],
    ];
    for (const [answer, why] of answers) {
      services.cloud.scripted.set("GET /v1/sync", answer);
      await syncNow(a);
      const shown = await syncButton(a);
      ok(shown.failed && shown.title.startsWith("Sync with Cloud — the last sync failed: "), JSON.stringify(shown));
      ok(shown.title.includes(why), `${JSON.stringify(shown)} does not say ${why}`);
    }
    services.cloud.scripted.clear();
    await syncNow(a);
    equalDeep(await syncButton(a), { title: "Sync with Cloud", failed: false });
  },
};
