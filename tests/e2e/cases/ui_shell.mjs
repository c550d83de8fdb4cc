// The embedded page in the real program: its security policy, the permission set's
// refusals, the main window's size rules and a look at the real window.
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { equal, equalDeep, ok } from "../assert.mjs";
import { Page } from "../page.mjs";
import { resizeTo, windowRect } from "../window.mjs";

// One pixel of the X screen as [r, g, b].
function screenPixel(display, x, y) {
  const text = execFileSync(
    "import",
    ["-display", `:${display}`, "-window", "root", "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"],
    {
      encoding: "utf8",
    },
  );
  const m = text.match(/\((\d+),(\d+),(\d+)/);
  if (!m) throw new Error(`no pixel in: ${text}`);
  return m.slice(1, 4).map(Number);
}

// The built page's assets, as the program embeds them.
const builtAssets = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../../ui/dist/assets");

// The window manager's icon of the window titled "Tarvix": its first image as
// {width, height, pixels: [[a, r, g, b], ...]}.
function windowIcon(display) {
  const text = execFileSync("xprop", ["-display", `:${display}`, "-name", "Tarvix", "-notype", "32c", "_NET_WM_ICON"], {
    encoding: "utf8",
  });
  const values = (text.split("=")[1] ?? "").split(",").map((v) => Number(v.trim()));
  const [width, height] = values;
  const pixels = values.slice(2, 2 + width * height).map((v) => [24, 16, 8, 0].map((shift) => (v >>> shift) & 255));
  return { width, height, pixels };
}

export const cases = {
  async "the page shell's own scripts run under its policy"({ session }) {
    // The main script draws the interface (once it has started) and the inline script's banner
    // listener is live.
    await new Page(session).css("#root > *");
    const drawn = await session.execute(`
      window.dispatchEvent(new ErrorEvent("error", { message: "probe" }));
      const banner = document.body.lastElementChild;
      const text = banner.textContent;
      banner.remove();
      return { root: document.getElementById("root").childElementCount, text };`);
    equalDeep(drawn, { root: 1, text: "Runtime Crash: probe" });
  },

  async "a ResizeObserver loop report reaches no banner"({ session }) {
    const shown = await session.execute(`
      const before = document.body.childElementCount;
      window.dispatchEvent(new ErrorEvent("error", { message: "ResizeObserver loop completed with undelivered notifications." }));
      return document.body.childElementCount - before;`);
    equal(shown, 0);
  },

  async "an inline script injected at run time does not run, by the page's policy"({ session }) {
    const result = await session.executeAsync(`
      const done = arguments[0];
      let violation = null;
      document.addEventListener("securitypolicyviolation", (e) => {
        violation = { directive: e.violatedDirective, policy: e.originalPolicy };
      }, { once: true });
      window.__injectedRan = false;
      const s = document.createElement("script");
      s.textContent = "window.__injectedRan = true;";
      document.body.appendChild(s);
      setTimeout(() => done({ ran: window.__injectedRan, violation }), 300);`);
    equal(result.ran, false);
    ok(result.violation, "no violation was reported");
    ok(result.violation.directive.startsWith("script-src"), result.violation.directive);
    const policy = result.violation.policy;
    ok(policy.startsWith("default-src 'self'; script-src 'self' "), policy);
    ok(/'sha256-[A-Za-z0-9+/]+=*'/.test(policy), policy);
    ok(policy.endsWith("; img-src 'self' data: https:"), policy);
  },

  async "the update check is refused by the permission set"({ session }) {
    equalDeep(await session.invoke("plugin:updater|check", {}), {
      ok: false,
      error: "Command plugin:updater|check not allowed by ACL",
    });
    equalDeep(await session.invoke("plugin:shell|execute", { program: "sh", args: [] }), {
      ok: false,
      error: "Command plugin:shell|execute not allowed by ACL",
    });
  },

  async "a command nobody knows is not found, a plugin command is refused or answered"({ session }) {
    equalDeep(await session.invoke("open_the_pod_bay_doors", {}), {
      ok: false,
      error: "Command open_the_pod_bay_doors not found",
    });
    const refusal = await session.invoke("plugin:shell|open", { path: "file:///etc/passwd" });
    equalDeep(refusal, { ok: false, error: "Not allowed to open path file:///etc/passwd" });
  },

  async "the authentication bindings load on demand as a script of their own"({ session }) {
    const name = readdirSync(builtAssets).find((f) => /^auth-.*\.js$/.test(f));
    ok(name, "the build made no authentication script");
    const exported = await session.executeAsync(
      `const [src, done] = arguments;
       import(src).then((m) => done(["initClerk", "consoleLogger", "noopLogger"].map((k) => typeof m[k])),
         (e) => done(String(e)));`,
      [`/assets/${name}`],
    );
    equalDeep(exported, ["function", "function", "function"]);
  },

  async "the window carries the product mark as its 32 x 32 icon"({ desktop }) {
    const icon = windowIcon(desktop.display);
    equalDeep([icon.width, icon.height, icon.pixels.length], [32, 32, 1024]);
    const blue = icon.pixels.filter(([a, r, , b]) => a > 200 && b > r + 60).length;
    ok(blue > 100, `${blue} opaque blue pixels`);
  },

  async "the program reports its own name and version to the driver"({ session }) {
    const { browserName, browserVersion } = session.capabilities;
    equalDeep([browserName, browserVersion], ["Tarvix", "1.3.1"]);
  },

  async "the window opens shown and focused at 1200 x 800"({ session }) {
    const rect = await windowRect(session);
    equalDeep([rect.width, rect.height], [1200, 800]);
    equalDeep(await session.execute("return [document.visibilityState, document.hasFocus()];"), ["visible", true]);
  },

  async "the window cannot be made smaller than 900 x 600"({ session }) {
    const small = await resizeTo(session, 500, 300);
    ok(small.width >= 900 && small.height >= 600, JSON.stringify(small));
    const inner = await session.execute("return [window.innerWidth, window.innerHeight];");
    ok(inner[0] >= 900 && inner[1] >= 600, JSON.stringify(inner));
    const large = await resizeTo(session, 1400, 900);
    equalDeep([large.width, large.height], [1400, 900]);
    await resizeTo(session, 1200, 800);
  },

  async "a screenshot of the real window shows the themed page and the mark"({ session, desktop }) {
    const rect = await windowRect(session);
    // The page takes the window's last size some time after the window (slow on a busy machine).
    let width, height, light;
    await new Page(session).until(
      async () => {
        [width, height, light] = await session.execute(
          "return [window.innerWidth, window.innerHeight, document.documentElement.classList.contains('light')];",
        );
        return width === rect.width && height <= rect.height;
      },
      () => `the page (${width} x ${height}) to fit the window (${rect.width} x ${rect.height})`,
    );
    const x0 = Math.max(rect.x, 0);
    const y0 = Math.max(rect.y, 0) + (rect.height - height);
    // Near the bottom corner: the theme's base-950 background.
    const expected = light ? [250, 250, 252] : [9, 9, 13];
    const corner = screenPixel(desktop.display, x0 + 20, y0 + height - 20);
    ok(
      corner.every((c, i) => Math.abs(c - expected[i]) <= 6),
      `background ${corner}, expected ${expected}`,
    );
    // Inside the top part of the welcome screen's product mark: its blue.
    const logo = await session.execute(
      "const r = document.querySelector('.welcome__logo img').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];",
    );
    const [lx, ly, lw, lh] = logo.map(Math.round);
    const column = [0.1, 0.15, 0.2, 0.25].map((f) =>
      screenPixel(desktop.display, x0 + lx + Math.floor(lw / 2), y0 + ly + Math.floor(lh * f)),
    );
    ok(
      column.some((p) => p[2] > 150 && p[2] > p[0] + 60),
      `mark ${JSON.stringify(column)}`,
    );
  },
};
