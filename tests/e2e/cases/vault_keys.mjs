// Keys of the key vault as a person meets them: keys of each kind pasted into the vault form
// log in on a real server; a damaged key text is stored as given, and its host, like a host
// whose key was deleted, is tried six times and ends with "Not yet authenticated".
import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { equal } from "../assert.mjs";
import { addGroup, fillField } from "../library.mjs";
import { ENTER, Page } from "../page.mjs";
import { SSH_USER, Sshd } from "../sshd.mjs";

const run = { sshd: null, dir: null, page: null, trusted: false };

const PROMPT = /\$ ?$/m;
const GROUP = "Keyed";
const PASSPHRASE = "pasted passphrase 7";

// A key that cannot be read fails every attempt; the supervisor tries it six times.
const NOT_AUTHENTICATED = "Failed after 5 retries: Not yet authenticated";
const DELETE_QUESTION = (name) =>
  `Are you sure you want to delete "${name}"? Hosts using this key will have no key and cannot connect ` +
  "until you choose another key in Edit Host.";

/** A new key pair in the case's folder, its public line allowed to log in; the private file's text. */
function authorizedKey(name, type, passphrase) {
  const file = path.join(run.dir, name);
  execFileSync("ssh-keygen", ["-q", "-t", type, "-N", passphrase, "-C", name, "-f", file]);
  writeFileSync(path.join(run.dir, "authorized_keys"), readFileSync(`${file}.pub`), { flag: "a" });
  chmodSync(path.join(run.dir, "authorized_keys"), 0o644);
  return readFileSync(file, "utf8");
}

async function openVault(page) {
  await page.clickText("Create or Join", "button");
  await page.clickText("SSH Key Vault", "button");
}

/** Puts the text into the key field as a paste leaves it there, every line break included
 *  (WebDriver types a line break only as Enter). */
async function enterKeyText(page, text) {
  await page.fill(await page.css("textarea.mono"), text.replaceAll("\n", ENTER));
}

/** Create or Join → SSH Key Vault → Import, the key text put into the form as given. */
async function importKey(page, { name, text, passphrase = "" }) {
  await openVault(page);
  await page.clickText("Import", "button");
  await fillField(page, "e.g. My Production Key", name);
  await enterKeyText(page, text);
  if (passphrase) await fillField(page, "Only if the key is encrypted", passphrase);
  await page.clickText("Import to Vault", "button");
}

async function closeDrawer(page) {
  await page.clickCss('.drawer-panel button[title="Close"]');
  await page.gone(".drawer-panel");
}

/** "Create or Join" → "Add Host": a host of the test server that logs in with a vault key. */
async function addKeyHost(page, name, keyName) {
  await page.clickText("Create or Join", "button");
  await page.clickText("Add Host", "button");
  await page.clickText("Choose a group for this host...", "span");
  await page.clickText(GROUP, "button");
  await fillField(page, "Primary App Server", name);
  await fillField(page, "192.168.1.100", "127.0.0.1");
  await fillField(page, "root", SSH_USER);
  await page.clickText("Key", "button");
  await page.clickText("Choose a key...", "span");
  await page.clickText(keyName, "button");
  await page.clickCss('form.drawer-form button[type="submit"]');
  await page.gone(".drawer-panel");
}

/** Clicks the host in its group, opening the group first when it is closed. */
async function clickHost(page, host) {
  if ((await page.allByText(host, "span")).length === 0) await page.clickText(GROUP, "span");
  await page.clickText(host, "span");
}

/** Clicks the host, trusts the server the first time, and waits for the shell's prompt. */
async function connectsAndRuns(page, host) {
  await clickHost(page, host);
  if (!run.trusted) {
    await page.clickText("Trust & Connect", "button");
    run.trusted = true;
  }
  await page.waitForTerminal(0, PROMPT, `the prompt of ${host}`);
  await page.typeCommand(0, "echo vault-$((6*7))");
  await page.waitForTerminal(0, /^vault-42$/m, `the output of ${host}`);
  await closeShownTab(page);
}

async function closeShownTab(page) {
  await page.clickCss('.session-tab--active button[title="Close session"]');
  await page.until(async () => (await page.all(".session-tab")).length === 0, "the tab to close");
}

/** Clicks the host and waits for the failure the pane shows. */
async function failsWith(page, host, error) {
  if ((await page.allByText(host, "span")).length === 0) await page.clickText(GROUP, "span");
  await page.clickText(host, "span");
  const shown = await page.css(".terminal-pane__overlay p");
  equal(await page.textOf(shown), error);
  await closeShownTab(page);
}

/** The window as a case starts it: no drawer or question left open by the case before. */
async function freshScreen() {
  const { page } = run;
  for (const cancel of await page.allByText("Cancel", "button")) await page.click(cancel).catch(() => {});
  if ((await page.all(".drawer-panel")).length > 0) await closeDrawer(page);
  return run;
}

export async function teardown() {
  await run.sshd?.stop();
  if (run.dir) rmSync(run.dir, { recursive: true, force: true });
}

export const cases = {
  async "keys of each kind, pasted into the vault as people paste them, log in"({ session }) {
    run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-e2e-keys-"));
    chmodSync(run.dir, 0o755); // the server reads the login user's keys as that user
    writeFileSync(path.join(run.dir, "authorized_keys"), "");
    run.sshd = await new Sshd().start({
      extraConfig: [`AuthorizedKeysFile ${path.join(run.dir, "authorized_keys")}`, "PasswordAuthentication no"],
    });
    const page = (run.page = new Page(session));
    await addGroup(page, GROUP);
    // Each kind with and without a passphrase; the texts as copied from a key file: whole,
    // without the final line break, and with blank lines around.
    const forms = [(t) => t, (t) => t.replace(/\n$/, ""), (t) => `\n\n${t}\n\n`];
    const keys = [];
    for (const type of ["ed25519", "rsa", "ecdsa"]) {
      for (const passphrase of ["", PASSPHRASE]) {
        const name = `${type}${passphrase ? " locked" : ""}`;
        const form = forms[keys.length % forms.length];
        keys.push({
          name,
          text: form(authorizedKey(name.replace(" ", "-"), type, passphrase)),
          passphrase,
        });
      }
    }
    for (const key of keys) {
      await importKey(page, key);
      await page.until(
        async () =>
          (await page.allByText(key.name, "div")).length > 0 || (await page.all(".key-form .error-box")).length > 0,
        `${key.name} in the vault`,
      );
      const refused = await page.all(".key-form .error-box");
      if (refused.length > 0) throw new Error(`${key.name} was refused: ${await page.textOf(refused[0])}`);
      await closeDrawer(page);
      await addKeyHost(page, `web ${key.name}`, key.name);
      await connectsAndRuns(page, `web ${key.name}`);
    }
  },

  async "a key pasted without its line breaks is stored as given and its host is tried six times"() {
    const { page } = await freshScreen();
    const whole = authorizedKey("flat", "ed25519", "");
    await importKey(page, { name: "flat", text: whole.replace(/\n/g, "") });
    await page.text("flat", "div");
    equal((await page.all(".key-form .error-box")).length, 0, "the vault said something of the text");
    await closeDrawer(page);
    await addKeyHost(page, "web flat", "flat");
    await failsWith(page, "web flat", NOT_AUTHENTICATED);
  },

  async "deleting a key says what becomes of its hosts, whose connection is then tried six times"() {
    const { page } = await freshScreen();
    await openVault(page);
    const card = `//div[contains(@class, "key-card")][.//div[@class="key-name" and text()="ed25519"]]`;
    const find = () =>
      page.waitFor(
        () =>
          page.session.cmd("POST", "/elements", {
            using: "xpath",
            value: card,
          }),
        "the key's card",
      );
    await page.hover(await find());
    await page.clickFound(async () =>
      page.waitFor(
        () =>
          page.session.cmd("POST", "/elements", {
            using: "xpath",
            value: `${card}//button[@title="Delete key"]`,
          }),
        "the key's delete button",
      ),
    );
    await page.text(DELETE_QUESTION("ed25519"));
    await page.clickText("Delete", "button");
    await page.until(
      async () =>
        (
          await page.session.cmd("POST", "/elements", {
            using: "xpath",
            value: card,
          })
        ).length === 0,
      "the key to go",
    );
    await closeDrawer(page);
    await failsWith(page, "web ed25519", NOT_AUTHENTICATED);
  },
};
