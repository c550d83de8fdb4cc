// The browser cases: the page shell's banner, both sets of style tokens, the theme at
// start and with the system, the UI store's panel rules, the IpcClient's payloads, the
// start-up spinner and the sign-in and account screens with the real SDK.
import { deepStrictEqual as equalDeep, strictEqual as equal, ok } from "node:assert/strict";
import { FakeFrontendApi } from "../shared/fakeFrontendApi.mjs";

const tokens = {
  "--base-950": ["#09090d", "#fafafc"],
  "--base-900": ["#101018", "#f4f4f7"],
  "--base-850": ["#181822", "#ebebef"],
  "--base-800": ["#20202c", "#dfdfe6"],
  "--base-750": ["#2a2a38", "#d2d2dd"],
  "--base-700": ["#343446", "#b6b6c7"],
  "--base-600": ["#44445a", "#8d8da3"],
  "--base-500": ["#5c5c76", "#6f6f87"],
  "--base-400": ["#8888a4", "#4d4d64"],
  "--base-300": ["#b0b0c4", "#333347"],
  "--base-200": ["#d0d0e0", "#1c1c2b"],
  "--base-100": ["#eeeef8", "#0d0d18"],
  "--accent-500": ["#c9a34b", "#a88330"],
  "--accent-400": ["#ddc07a", "#c9a34b"],
  "--accent-600": ["#a88330", "#8c6a22"],
};

// A tab with one connected session "a", its terminal pane mounted.
export async function mountTerminalTab(page, origin) {
  await page.goto(origin + "/harness/");
  await page.waitForFunction(() => !!window.__harness);
  await page.evaluate(() => {
    const entry = {
      id: "a",
      host_id: "h",
      hostname: "h",
      name: "a",
      status: "connected",
      require_biometrics: false,
      tunnel_type: "none",
      error: null,
    };
    window.__harness.sessions.setState({ sessions: { a: entry } });
    window.__harness.workspace.setState({
      tabs: ["a"],
      tabLayouts: { a: { id: "a", type: "leaf", sessionId: "a" } },
      activeSessionId: "a",
    });
    window.__harness.mountTab("a");
  });
}

const banners = (page) =>
  page.evaluate(() =>
    [...document.body.children]
      .filter((e) => e.tagName === "DIV" && e.id !== "root")
      .map((e) => {
        const s = getComputedStyle(e);
        return {
          text: e.textContent,
          bold: getComputedStyle(e.firstChild).fontWeight,
          style: [
            s.position,
            s.top,
            s.left,
            s.width,
            s.zIndex,
            s.backgroundColor,
            s.color,
            s.padding,
            s.fontSize,
            s.borderBottom,
          ].join(" | "),
          family: s.fontFamily,
        };
      }),
  );

async function openPage(page, origin, route = "/") {
  await page.goto(origin + route);
  await page.waitForFunction(() => document.getElementById("root").childElementCount > 0);
}

// The drawer of the harness, its SDK talking to a frontend API double; `fn` runs with both.
async function withSignInDrawer(page, origin, fn) {
  const api = await new FakeFrontendApi().start();
  try {
    await page.goto(origin + "/harness/");
    await page.waitForFunction(() => !!window.__harness);
    await page.evaluate((url) => window.__harness.mountDrawer(url), api.url);
    await fn(api);
  } finally {
    await api.stop();
  }
}

async function signInThroughForm(page, api, email) {
  await page.evaluate(() => window.__harness.ui.getState().openDrawer("auth", { authRedirect: "close" }));
  await page.getByPlaceholder("you@example.com").fill(email);
  await page.getByRole("button", { name: "Send Code" }).click();
  await page.getByText(`We've sent a code to ${email}`).waitFor();
  await page.getByPlaceholder("123456").fill(api.codeFor(email));
  await page.getByRole("button", { name: "Verify Identity" }).click();
  await page.locator(".drawer-panel").waitFor({ state: "detached" });
}

const tokenValues = (page) =>
  page.evaluate((names) => {
    const s = getComputedStyle(document.documentElement);
    return Object.fromEntries(names.map((n) => [n, s.getPropertyValue(n).trim()]));
  }, Object.keys(tokens));

export const cases = {
  async "the page shell draws the interface into root, with no banner"({ page, origin }) {
    await openPage(page, origin);
    equal(await page.title(), "Tarvix");
    equalDeep(await banners(page), []);
  },

  async "any other path shows the page shell"({ page, origin }) {
    await openPage(page, origin, "/settings");
    equal(await page.evaluate(() => !!document.getElementById("root")), true);
  },

  async "an uncaught error shows the red banner with its message"({ page, origin }) {
    await openPage(page, origin);
    const logged = page.waitForEvent("console", (m) => m.text().startsWith("Global JS Error:"));
    await page.evaluate(() =>
      setTimeout(() => {
        throw new Error("boom");
      }),
    );
    await logged;
    await page.waitForFunction(() => document.body.children.length > 2);
    const [b] = await banners(page);
    equal(b.text, "Runtime Crash: boom");
    equal(Number(b.bold) >= 700, true);
    equal(
      b.style,
      "fixed | 0px | 0px | 1200px | 9999 | rgb(127, 29, 29) | rgb(254, 202, 202) | 12px | 12px | 2px solid rgb(185, 28, 28)",
    );
    ok(/monospace/.test(b.family), b.family);
  },

  async "an error without any message shows Unknown error"({ page, origin }) {
    await openPage(page, origin);
    await page.evaluate(() => window.dispatchEvent(new ErrorEvent("error", { message: "" })));
    equalDeep(
      (await banners(page)).map((b) => b.text),
      ["Runtime Crash: Unknown error"],
    );
  },

  async "two errors leave two banners, the second drawn over the first"({ page, origin }) {
    await openPage(page, origin);
    await page.evaluate(() => {
      window.dispatchEvent(new ErrorEvent("error", { message: "first" }));
      window.dispatchEvent(new ErrorEvent("error", { error: new Error("second"), message: "x" }));
    });
    equalDeep(
      (await banners(page)).map((b) => b.text),
      ["Runtime Crash: first", "Runtime Crash: second"],
    );
    const top = await page.evaluate(() => document.elementFromPoint(600, 10).closest("div").textContent);
    equal(top, "Runtime Crash: second");
  },

  async "an unhandled rejection is logged and shows no banner"({ page, origin }) {
    await openPage(page, origin);
    const logged = page.waitForEvent("console", (m) => m.text().startsWith("Unhandled Promise Rejection:"));
    await page.evaluate(() => {
      Promise.reject(new Error("nobody listens"));
    });
    await logged;
    // A task queued now runs after any the handler queued.
    await page.evaluate(() => new Promise((r) => setTimeout(r)));
    equalDeep(await banners(page), []);
  },

  async "in a plain browser the whole window is drawn and nothing reaches for a backend"({ page, origin }) {
    await page.addInitScript(() => delete window.__TARVIX_BRIDGE__);
    const elsewhere = [];
    page.on("request", (r) => r.url().startsWith(origin) || elsewhere.push(r.url()));
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await openPage(page, origin);
    await page.getByText("Quick Connection").waitFor();
    ok(await page.locator(".sidebar").isVisible());
    ok(await page.getByRole("button", { name: "Sign In" }).isVisible());
    await page.waitForTimeout(300);
    equalDeep([elsewhere, errors, await banners(page)], [[], [], []]);
  },

  async "inside the shell the page opens the guest's database once and shows no update"({ page, origin }) {
    await openPage(page, origin);
    await page.getByText("Quick Connection").waitFor();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "get_ssh_keys").length >= 1);
    const calls = await page.evaluate(() => window.__calls);
    const opened = calls.filter((c) => c.cmd === "initialize_user_session").map((c) => c.args);
    equalDeep(opened, [{ userId: "local" }]);
    ok(
      calls.findIndex((c) => c.cmd === "get_groups_tree") < calls.findIndex((c) => c.cmd === "initialize_user_session"),
    );
    ok(calls.some((c) => c.cmd === "plugin:updater|check"));
    ok(await page.getByTitle("Check for updates").isVisible());
    equal(await page.getByTitle("Check for updates").textContent(), "v1.3.1");
    equalDeep(await banners(page), []);
  },

  async "a ResizeObserver loop report reaches no banner; other errors still do"({ page, origin }) {
    await openPage(page, origin);
    await page.evaluate(() => {
      window.dispatchEvent(
        new ErrorEvent("error", { message: "ResizeObserver loop completed with undelivered notifications." }),
      );
      window.dispatchEvent(new ErrorEvent("error", { message: "boom" }));
    });
    equalDeep(
      (await banners(page)).map((b) => b.text),
      ["Runtime Crash: boom"],
    );
  },

  async "the start-up spinner covers the window until the authentication SDK is ready"({ page, origin }) {
    // The native side never answers: the page waits on it.
    await page.addInitScript(() => (window.__answers["plugin:clerk|initialize"] = new Promise(() => {})));
    await openPage(page, origin);
    const spinner = page.locator(".auth-bootstrap");
    equal(await spinner.textContent(), "Initializing Tarvix...");
    equalDeep(await spinner.boundingBox(), { x: 0, y: 0, width: 1200, height: 800 });
    // Drawn in its own time on a busy machine: waited for, not polled once.
    await spinner.locator("svg").waitFor({ state: "visible", timeout: 20000 });
  },

  async "the browser refuses to send an empty or malformed address; a code signs the user in"({ page, origin }) {
    await withSignInDrawer(page, origin, async (api) => {
      api.addUser("ada@example.com");
      await page.evaluate(() => window.__harness.ui.getState().openDrawer("auth", { authRedirect: "close" }));
      const email = page.getByPlaceholder("you@example.com");
      for (const typed of ["", "not-an-address"]) {
        await email.fill(typed);
        await page.getByRole("button", { name: "Send Code" }).click();
        equal(await email.evaluate((e) => e.matches(":invalid")), true, typed);
      }
      equal(api.count("POST", "/v1/client/sign_ins"), 0);
      await email.fill("ada@example.com");
      await page.getByRole("button", { name: "Send Code" }).click();
      const code = page.getByPlaceholder("123456");
      await code.waitFor();
      const look = await code.evaluate((e) => {
        const s = getComputedStyle(e);
        return [
          s.textAlign,
          s.fontFamily.includes("monospace"),
          parseFloat(s.letterSpacing) > 5,
          parseFloat(s.fontSize) >= 20,
        ];
      });
      equalDeep(look, ["center", true, true, true]);
      await code.fill("000000");
      await page.getByRole("button", { name: "Verify Identity" }).click();
      const box = page.locator(".error-box");
      await box.waitFor();
      equal(await box.evaluate((e) => getComputedStyle(e).color), "rgb(248, 113, 113)");
      await code.fill(api.codeFor("ada@example.com"));
      await page.getByRole("button", { name: "Verify Identity" }).click();
      await page.locator(".drawer-panel").waitFor({ state: "detached" });
    });
  },

  async "the account screen: the round avatar, and a chosen photo becomes the profile image"({ page, origin }) {
    await withSignInDrawer(page, origin, async (api) => {
      api.addUser("ada@example.com", { firstName: "Ada", lastName: "Lovelace" });
      await signInThroughForm(page, api, "ada@example.com");
      await page.evaluate(() => window.__harness.ui.getState().openDrawer("user-profile"));
      const avatar = page.locator(".account-identity img");
      const shape = await avatar.evaluate((e) => [e.getBoundingClientRect().width, getComputedStyle(e).borderRadius]);
      equalDeep(shape, [96, "50%"]);
      await page.getByRole("button", { name: "Edit Profile Info" }).click();
      await page
        .locator('input[type="file"]')
        .setInputFiles({ name: "me.png", mimeType: "image/png", buffer: Buffer.from([137, 80, 78, 71]) });
      const user = api.user("ada@example.com");
      for (let i = 0; i < 100 && !user.imageUrl; i++) await page.waitForTimeout(50);
      ok(user.imageUrl, "no photo reached the service");
      await page.waitForFunction(
        (url) => document.querySelector(".account-identity img")?.getAttribute("src") === url,
        user.imageUrl,
      );
      const upload = api.requests.find((r) => r.path === "/v1/me/profile_image");
      ok(String(upload.headers["content-type"]).startsWith("multipart/form-data"), upload.headers["content-type"]);
    });
  },

  async "the dark tokens by default, the light ones under the class light"({ page, origin }) {
    await page.emulateMedia({ colorScheme: "dark" });
    await openPage(page, origin);
    const dark = Object.fromEntries(Object.entries(tokens).map(([k, [d]]) => [k, d]));
    const light = Object.fromEntries(Object.entries(tokens).map(([k, [, l]]) => [k, l]));
    equalDeep(await tokenValues(page), dark);
    const bg = () => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    equal(await bg(), "rgb(9, 9, 13)");
    await page.evaluate(() => document.documentElement.classList.add("light"));
    equalDeep(await tokenValues(page), light);
    equal(await bg(), "rgb(250, 250, 252)");
    await page.evaluate(() => document.documentElement.classList.remove("light"));
    equalDeep(await tokenValues(page), dark);
  },

  async "a fresh profile follows the system's scheme at once"({ page, origin }) {
    await page.emulateMedia({ colorScheme: "light" });
    await openPage(page, origin);
    const light = () => page.evaluate(() => document.documentElement.classList.contains("light"));
    equal(await light(), true);
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => !document.documentElement.classList.contains("light"));
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => document.documentElement.classList.contains("light"));
  },

  async "a stored light theme applies before the first screen is drawn"({ page, origin }) {
    await page.emulateMedia({ colorScheme: "dark" });
    await page.addInitScript(() => {
      localStorage.setItem("theme", "light");
      new MutationObserver((_, obs) => {
        const root = document.getElementById("root");
        if (root && root.childElementCount > 0) {
          window.__lightAtFirstDraw = document.documentElement.classList.contains("light");
          obs.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await openPage(page, origin);
    equal(await page.evaluate(() => window.__lightAtFirstDraw), true);
  },

  async "after choosing dark the system's scheme no longer changes the page"({ page, origin }) {
    await page.emulateMedia({ colorScheme: "dark" });
    await page.goto(origin + "/harness/");
    await page.waitForFunction(() => !!window.__harness);
    await page.evaluate(() => {
      window.__harness.ui.getState().setTheme("dark");
      // A listener on a later query hears the change after every listener the page has.
      matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => (window.__schemeHeard = true));
    });
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => window.__schemeHeard === true);
    equal(await page.evaluate(() => document.documentElement.classList.contains("light")), false);
    equal(await page.evaluate(() => localStorage.getItem("theme")), "dark");
  },

  async "the store never leaves both side panels open"({ page, origin }) {
    await page.goto(origin + "/harness/");
    await page.waitForFunction(() => !!window.__harness);
    const result = await page.evaluate(() => {
      const s = () => window.__harness.ui.getState();
      const seen = [];
      const steps = [
        () => s().setInfraPanelOpen(true),
        () => s().toggleSftpPanel(),
        () => s().toggleInfraPanel(),
        () => s().setSftpPanelOpen(true),
        () => s().setSftpPanelOpen(false),
        () => s().toggleInfraPanel(),
      ];
      for (const step of steps) {
        step();
        seen.push([s().sftpPanelOpen, s().infraPanelOpen]);
      }
      return seen;
    });
    equalDeep(result, [
      [false, true],
      [true, false],
      [false, true],
      [true, false],
      [false, false],
      [false, true],
    ]);
  },

  async "every IpcClient method sends its command and argument object"({ page, origin }) {
    await page.goto(origin + "/harness/");
    await page.waitForFunction(() => !!window.__harness);
    await page.evaluate(() => {
      window.__answers.get_groups_tree = { reject: "Database not initialized. Please log in." };
    });
    const results = await page.evaluate(() => window.__harness.callEveryMethod());
    const { calls, expected } = await page.evaluate(() => ({
      calls: window.__calls,
      expected: window.__harness.expectedCalls,
    }));
    equalDeep(calls, expected);
    const tree = expected.findIndex((c) => c.cmd === "get_groups_tree");
    equalDeep(results[tree], { rejected: "Database not initialized. Please log in." });
  },

  async "a terminal pane sends its real grid size, again on resize, and shows output"({ page, origin }) {
    await mountTerminalTab(page, origin);
    const sizes = () =>
      page.evaluate(() =>
        window.__calls.filter((c) => c.cmd === "resize_terminal").map((c) => [c.args.cols, c.args.rows]),
      );
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "resize_terminal"));
    const [first] = await sizes();
    ok(first[0] > 20 && first[1] > 5, String(first));
    await page.evaluate(() =>
      window.__TARVIX_BRIDGE__.emit("ssh-output:a", {
        session_id: "a",
        data: new TextEncoder().encode("hello w\u00e9rld"),
      }),
    );
    await page.waitForFunction(() => document.querySelector(".xterm-rows")?.textContent.includes("hello wérld"));
    await page.setViewportSize({ width: 600, height: 400 });
    await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === "resize_terminal").length > n, 1);
    const last = (await sizes()).at(-1);
    ok(last[0] < first[0] && last[1] < first[1], `${first} -> ${last}`);
  },

  async "an echo at an idle terminal is drawn without waiting for the next animation frame"({ page, origin }) {
    await mountTerminalTab(page, origin);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "resize_terminal"));
    // Frames stop coming: only a row drawn at once shows the echo.
    await page.evaluate(() => {
      window.requestAnimationFrame = () => 0;
      window.__TARVIX_BRIDGE__.emit("ssh-output:a", { session_id: "a", data: new TextEncoder().encode("echo") });
    });
    await page.waitForFunction(() => document.querySelector(".xterm-rows")?.textContent.includes("echo"), null, {
      timeout: 2000,
    });
  },
};
