// A password that the credential store refuses, as a person meets it: the host form and the
// quick connection keep the host, say why the password was not stored, and a retry once the
// keyring takes secrets again stores it on that same host, which then logs in with it.
import { equal } from "../assert.mjs";
import { addGroup, fillHostForm, quickConnect } from "../library.mjs";
import { keepNewSecrets, refuseNewSecrets, storedSecret } from "../keyring.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";

const PROMPT = /\$ ?$/m;
const REFUSED =
  "The host was saved, but its password could not be stored: " +
  "Couldn't access platform secure storage: the default collection is locked";

const run = { sshd: null, page: null };

export async function teardown() {
  await run.sshd?.stop();
}

/** The ids of the live hosts that carry the name. */
async function hostsNamed(session, name) {
  const data = await session.invoke("get_local_data", {});
  return data.value.hosts.filter((h) => h.name === name && h.deleted_at === null).map((h) => h.id);
}

const shown = (session, css) =>
  session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]);

export const cases = {
  async "the host form keeps the host, says why its password was refused, and a retry stores it on that host"({
    session,
    desktop,
  }) {
    const page = (run.page = new Page(session));
    run.sshd = await new Sshd().start();
    await addGroup(page, "Lab");
    refuseNewSecrets(desktop);
    await fillHostForm(page, { group: "Lab", name: "lab-box" });
    await page.clickText("Add Host", "button");
    let notice = null;
    await page.until(
      async () => (notice = await shown(session, 'form.drawer-form [role="alert"]')) === REFUSED,
      () => `the form's notice to read the refusal: ${notice}`,
    );
    await page.css(".drawer-panel");
    const [id, ...more] = await hostsNamed(session, "lab-box");
    equal(more.length, 0, "further hosts");
    equal(storedSecret(desktop, "tarvix", id), null, "a stored password");

    keepNewSecrets(desktop);
    await page.clickText("Save Changes", "button");
    await page.gone(".drawer-panel");
    equal((await hostsNamed(session, "lab-box")).join(), id, "the hosts after the retry");
    equal(storedSecret(desktop, "tarvix", id), SSH_PASSWORD);
    if ((await page.allByText("lab-box", "span")).length === 0) await page.clickText("Lab", "span");
    await page.clickText("lab-box", "span");
    await page.clickText("Trust & Connect", "button");
    await page.waitForTerminal(0, PROMPT, "the shell's prompt after a login with the stored password");
    await page.clickCss('[title="Close session"]');
    await page.text("Quick Connection", "label");
  },

  async "the quick connection keeps the host, says why and connects nothing; a retry connects that host"({
    session,
    desktop,
  }) {
    const { page } = run;
    refuseNewSecrets(desktop);
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    let notice = null;
    await page.until(
      async () => (notice = await shown(session, ".notice-text")) === REFUSED,
      () => `the window's notice to read the refusal: ${notice}`,
    );
    equal((await page.all(".session-tab")).length, 0, "tabs opened");
    const [id, ...more] = await hostsNamed(session, "127.0.0.1");
    equal(more.length, 0, "further hosts");

    keepNewSecrets(desktop);
    await page.clickText("Connect to Remote Host", "button");
    await page.waitForTerminal(0, PROMPT, "the shell's prompt after the retry");
    await page.gone(".notice-text");
    equal((await hostsNamed(session, "127.0.0.1")).join(), id, "the hosts after the retry");
    equal(storedSecret(desktop, "tarvix", id), SSH_PASSWORD);
  },
};
