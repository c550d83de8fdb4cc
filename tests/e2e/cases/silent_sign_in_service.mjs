// Start-up while the authentication service does not answer: the program's HTTPS proxy takes
// every tunnel request and answers none. The welcome screen comes without waiting for the
// service and SSH works; "Send Code" shows that it works, and signing in goes through once
// the service answers.
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { equal, equalDeep, ok } from "../assert.mjs";
import { fillField, quickConnect } from "../library.mjs";
import { OutsideServices } from "../outside_services.mjs";
import { Page } from "../page.mjs";
import { SSH_PASSWORD, SSH_USER, Sshd } from "../sshd.mjs";

const EMAIL = "ada@example.com";
const UNREACHABLE = "The sign-in service cannot be reached. Check your connection and try again.";
const run = { services: null, sshd: null, page: null, dir: null };

export async function prepare({ binary }) {
  run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-silent-"));
  run.services = await new OutsideServices().start(run.dir);
  run.services.api.addUser(EMAIL, { firstName: "Ada", lastName: "Lovelace" });
  run.services.silent = true;
  run.sshd = await new Sshd().start();
  return {
    desktopOptions: { extraEnv: run.services.proxyEnv },
    binary: path.join(path.dirname(binary), "fixtures", "tarvix_trusting"),
    args: ["--automation", `--trust-certificate=${run.services.certificateFile}`],
    finish: async () => {
      await run.sshd.stop();
      await run.services.stop();
      rmSync(run.dir, { recursive: true, force: true });
    },
  };
}

export const cases = {
  async "the welcome screen comes while the service has not answered"({ session }) {
    const page = (run.page = new Page(session));
    await page.text("Quick Connection", "label");
    await page.text("Sign In", "button");
    // The program did ask the service, and nothing of it has been answered.
    ok(run.services.held > 0, JSON.stringify(run.services.tunnels));
    equalDeep(run.services.api.requests, []);
  },

  async "a quick connection works meanwhile"() {
    const { page } = run;
    await quickConnect(page, "127.0.0.1", SSH_USER, SSH_PASSWORD);
    await page.clickText("Trust & Connect", "button");
    await page.gone('[role="dialog"]');
    await page.waitForTerminal(0, /\$ ?$/m, "the shell's prompt");
    await page.typeCommand(0, "echo silent-$((6*7))");
    await page.waitForTerminal(0, /^silent-42$/m, "the command's output");
  },

  async "Send Code shows that it works, and the code comes once the service answers"() {
    const { page, services } = run;
    await page.clickText("Sign In", "button");
    await page.text("Welcome Back", "h3");
    await fillField(page, "you@example.com", EMAIL);
    await page.clickText("Send Code", "button");
    await page.text("Processing...", "button");
    equal(services.api.sentCodes.length, 0);
    services.answer();
    // Had the native side's own limit ended its attempt before the answer, the form says so
    // and a second press tries again, as a person would.
    await page.until(
      async () =>
        (await page.allByText(`We've sent a code to ${EMAIL}`, "p")).length > 0 ||
        (await page.allByText(UNREACHABLE, "div")).length > 0,
      "the code or the form's failure",
      45000,
    );
    if ((await page.allByText(UNREACHABLE, "div")).length > 0) await page.clickText("Send Code", "button");
    await page.text(`We've sent a code to ${EMAIL}`, "p", 20000);
    await fillField(page, "123456", services.api.codeFor(EMAIL));
    await page.clickText("Verify Identity", "button");
    await page.gone(".drawer-panel");
    await page.text("Ada Lovelace", "span", 20000);
  },

  async "the terminal kept working through it all"() {
    await run.page.typeCommand(0, "echo still-$((2+3))");
    await run.page.waitForTerminal(0, /^still-5$/m, "the command's output");
    equalDeep(run.services.refused, []);
  },
};
