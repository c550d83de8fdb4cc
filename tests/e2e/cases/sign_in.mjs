// Signing in and out in the real program, against stand-ins of the authentication service
// and the cloud service under their real host names: the guest's library moves into the
// user's database, a full sync runs, the account screen shows the user, and signing out
// brings back the guest's (now empty) database.
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { equal, equalDeep, ok } from "../assert.mjs";
import { OutsideServices } from "../outside_services.mjs";
import { Page } from "../page.mjs";

const EMAIL = "ada@example.com";
const run = { services: null, page: null, user: null, dir: null };
const dataFolder = (desktop) => path.join(desktop.dir, "data", "com.tarvix.ssh");

export async function prepare({ binary }) {
  run.dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-services-"));
  run.services = await new OutsideServices().start(run.dir);
  run.services.api.addUser(EMAIL, { firstName: "Ada", lastName: "Lovelace" });
  run.services.cloud.seed("groups", {
    id: "g-elsewhere",
    name: "From Another Device",
    parent_id: null,
    sort_order: 0,
    created_at: "2030-01-01T00:00:00.000Z",
    updated_at: "2030-01-01T00:00:00.000Z",
    deleted_at: null,
  });
  return {
    desktopOptions: { extraEnv: run.services.proxyEnv },
    // The program that also trusts the stand-ins' certificate; the shipped one does not.
    binary: path.join(path.dirname(binary), "fixtures", "tarvix_trusting"),
    args: ["--automation", `--trust-certificate=${run.services.certificateFile}`],
    finish: async () => {
      await run.services.stop();
      rmSync(run.dir, { recursive: true, force: true });
    },
  };
}

async function fill(placeholder, text) {
  await run.page.fill(await run.page.css(`input[placeholder="${placeholder}"]`), text);
}

// The claims of a session token the page sent.
const claims = (bearer) => JSON.parse(Buffer.from(bearer.replace(/^Bearer /, "").split(".")[1], "base64url"));

export const cases = {
  async "the guest keeps a group and a host in the guest's database"({ session, desktop }) {
    const page = (run.page = new Page(session));
    await page.text("Sign In", "button");
    await page.clickText("Create or Join", "button");
    await page.clickText("New Group", "button");
    await fill("Production", "Guest Servers");
    await page.clickText("Create Group", "button");
    await page.gone(".drawer-panel");
    await page.clickText("Create or Join", "button");
    await page.clickText("Add Host", "button");
    await page.clickText("Choose a group for this host...", "span");
    await page.clickText("Guest Servers", "button");
    await fill("Primary App Server", "Guest Box");
    await fill("192.168.1.100", "10.0.0.7");
    await fill("root", "ops");
    await page.clickCss('form.drawer-form button[type="submit"]');
    await page.gone(".drawer-panel");
    await page.clickText("Guest Servers", "span");
    await page.text("Guest Box", "span");
    ok(existsSync(path.join(dataFolder(desktop), "tarvix_local.db")));
  },

  async "signing in with the code sent by e-mail opens the user's database with the guest's library"({ desktop }) {
    const { page, services } = run;
    await page.clickText("Sign In", "button");
    await page.text("Welcome Back", "h3");
    await fill("you@example.com", EMAIL);
    await page.clickText("Send Code", "button");
    await page.text(`We've sent a code to ${EMAIL}`, "p");
    equal(services.api.sentCodes.length, 1);
    await fill("123456", services.api.codeFor(EMAIL));
    await page.clickText("Verify Identity", "button");
    await page.gone(".drawer-panel");

    run.user = services.api.user(EMAIL);
    const folder = dataFolder(desktop);
    await page.until(async () => existsSync(path.join(folder, `tarvix_${run.user.id}.db`)), "the user's database");
    await page.until(
      async () => existsSync(path.join(folder, "tarvix_local.migrated.db")),
      () => readdirSync(folder).join(", "),
    );
    await page.text("Ada Lovelace", "span");
    await page.text("Guest Box", "span");
  },

  async "a full sync runs against the cloud service with the user's session token"() {
    const { page, services } = run;
    await page.text("From Another Device", "span", 20000);
    await page.until(async () => services.cloud.pushes().length > 0, "a push to the cloud");
    const pushed = services.cloud.pushes()[0];
    ok(
      pushed.groups.some((g) => g.name === "Guest Servers"),
      JSON.stringify(pushed),
    );
    const calls = services.cloud.requests.filter((r) => r.path === "/v1/sync");
    ok(calls.length >= 2, JSON.stringify(calls.map((r) => r.method)));
    for (const call of calls) {
      equalDeep(
        [claims(call.headers.authorization).sub, claims(call.headers.authorization).iss],
        [run.user.id, `https://${services.hosts.frontend}`],
      );
    }
  },

  async "the native side holds the signed-in client, sealed at rest"({ session, desktop }) {
    const init = await session.invoke("plugin:clerk|initialize", {});
    ok(init.ok, init.error);
    equalDeep(
      init.value.client.sessions.map((s) => s.user.id),
      [run.user.id],
    );
    const storeFile = path.join(dataFolder(desktop), "clerk-store");
    await run.page.until(async () => existsSync(storeFile), "the authentication store's file");
    const stored = readFileSync(storeFile, "utf8");
    ok(!stored.includes("eyJhbGci"), "a session token is stored in the clear");
    ok(!stored.includes("client_token_"), "the client's header is stored in the clear");
    ok(!stored.includes(EMAIL), "the user's address is stored in the clear");
  },

  async "the account screen shows the user"() {
    const { page } = run;
    await page.clickText("Ada Lovelace", "button");
    await page.text("My Account", "h2");
    await page.text("Ada Lovelace", "h3");
    await page.text(EMAIL, "p");
    await page.text(run.user.id, "code");
    await page.text("Verified", "span");
  },

  async "signing out brings back the guest's database, empty after the move"({ desktop }) {
    const { page, services } = run;
    await page.clickText("Sign Out of Tarvix", "button");
    await page.gone(".drawer-panel");
    await page.text("Sign In", "button");
    await page.until(async () => existsSync(path.join(dataFolder(desktop), "tarvix_local.db")), "a new guest database");
    await page.until(async () => (await page.allByText("Guest Box", "span")).length === 0, "the user's hosts to go");
    equal((await page.allByText("From Another Device", "span")).length, 0);
    equal(services.api.count("DELETE", "/v1/client/sessions"), 1);
  },

  async "a new address signs up with the code sent to it and gets a database of its own"({ desktop }) {
    const { page, services } = run;
    await page.clickText("Sign In", "button");
    await page.clickText("Sign up", "button");
    await page.text("Create Account", "h3");
    await fill("you@example.com", "grace@example.com");
    await page.clickText("Create Account", "button");
    await page.text("We've sent a code to grace@example.com", "p");
    await fill("123456", services.api.codeFor("grace@example.com"));
    await page.clickText("Verify Identity", "button");
    await page.gone(".drawer-panel");
    const grace = services.api.user("grace@example.com");
    ok(grace, "the service made no user");
    await page.until(
      async () => existsSync(path.join(dataFolder(desktop), `tarvix_${grace.id}.db`)),
      "the new user's database",
    );
    await page.text("grace@example.com", "span");
  },

  async "nothing was fetched from any other host, and every script came with the program"({ session }) {
    equalDeep(run.services.refused, []);
    const hosts = new Set(run.services.tunnels.map((t) => t.split(":")[0]));
    equalDeep([...hosts].sort(), [run.services.hosts.cloud, run.services.hosts.frontend].sort());
    // Each request to the frontend API came from the native client or the SDK's hooks (never
    // a script load), and each one to the cloud service was a sync call.
    equalDeep(
      run.services.api.requests.filter((r) => r.query._is_native !== "1").map((r) => r.path),
      [],
    );
    equalDeep([...new Set(run.services.cloud.requests.map((r) => r.path))], ["/v1/sync"]);
    const scripts = await session.execute(`return [...document.scripts].map((s) => s.src).filter(Boolean);`);
    ok(scripts.length > 0 && scripts.every((src) => src.startsWith("tarvix://localhost/assets/")), scripts.join(", "));
    equalDeep(run.services.api.unhandled, []);
  },
};
