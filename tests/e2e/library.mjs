// The library screens as a person fills them in: the drawer's group and host forms.
import { PROMPT } from "./flood.mjs";
import { SSH_PASSWORD, SSH_USER } from "./sshd.mjs";

/** Types into the field that shows the placeholder. */
export async function fillField(page, placeholder, text) {
  await page.fill(await page.css(`input[placeholder="${placeholder}"]`), text);
}

/** Fills in the welcome screen's quick connection and connects. */
export async function quickConnect(page, host, user, password) {
  await fillField(page, "Hostname or IP address", host);
  await fillField(page, "Username", user);
  await fillField(page, "Password", password);
  await page.clickText("Connect to Remote Host", "button");
}

/** A quick connection to the loopback server as the test user, its host key trusted, up to the shell's prompt. */
export async function connectToLoopback(page) {
  await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
  await page.clickText("Trust & Connect", "button");
  await page.waitForTerminal(0, PROMPT, "the shell's prompt");
}

/** "Create or Join" → "New Group", named `name`. */
export async function addGroup(page, name) {
  await page.clickText("Create or Join", "button");
  await page.clickText("New Group", "button");
  await fillField(page, "Production", name);
  await page.clickText("Create Group", "button");
  await page.gone(".drawer-panel");
}

/** "Create or Join" → "Add Host" filled in for a password host of the test server's user, not yet submitted. */
export async function fillHostForm(page, { group, name, hostname = "127.0.0.1", port = 22 }) {
  await page.clickText("Create or Join", "button");
  await page.clickText("Add Host", "button");
  await page.clickText("Choose a group for this host...", "span");
  await page.clickText(group, "button");
  await fillField(page, "Primary App Server", name);
  await fillField(page, "192.168.1.100", hostname);
  await page.fill(await page.css('input[type="number"]'), String(port));
  await fillField(page, "root", SSH_USER);
  await fillField(page, "Stored in OS keychain", SSH_PASSWORD);
}

/** "Create or Join" → "Add Host": a password host of the test server's user, password stored. */
export async function addHost(page, host) {
  await fillHostForm(page, host);
  await page.clickCss('form.drawer-form button[type="submit"]');
  await page.gone(".drawer-panel");
}
