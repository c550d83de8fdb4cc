// The command palette over a library of 10,000 hosts in Debian's chromium: the time from a
// keystroke's input event to the filtered list committed and laid out, for every keystroke
// of a few typed and erased queries. See palette_keystroke.sh.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "../ui/node_modules/playwright-core/index.mjs";
import { serve } from "../ui/tests/browser/server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.join(here, "../ui");
const rounds = Number(process.argv[2] ?? 5);
const HOSTS = 10_000;
const GOAL_MS = 16;

const { server, origin } = await serve({ "/harness/": path.join(ui, "dist-harness"), "/": path.join(ui, "dist") });
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});

// Runs in the page: the library, the palette opened, then the queries typed one key at a time.
async function measureInPage({ hosts, queries }) {
  const roles = ["web", "api", "db", "cache", "worker"];
  const T = "2024-05-01T10:00:00.000Z";
  const groups = [];
  for (let g = 0; g < hosts / 100; g++) {
    const members = [];
    for (let i = 0; i < 100; i++) {
      const n = g * 100 + i;
      members.push({
        id: `h${n}`,
        group_id: `g${g}`,
        name: `${roles[n % roles.length]}-${n}`,
        hostname: `10.${g % 256}.${i}.${n % 250}`,
        port: 22,
        username: "deploy",
        auth_type: "password",
        key_path: null,
        key_id: null,
        require_biometrics: false,
        tunnel_type: "none",
        sort_order: i,
        created_at: T,
        updated_at: T,
        deleted_at: null,
      });
    }
    groups.push({
      group: {
        id: `g${g}`,
        name: `group ${g}`,
        parent_id: null,
        sort_order: g,
        created_at: T,
        updated_at: T,
        deleted_at: null,
      },
      children: [],
      hosts: members,
    });
  }
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const steps = [];
  for (const query of queries) {
    // Typed letter by letter, then erased the same way.
    for (let i = 1; i <= query.length; i++) steps.push(query.slice(0, i));
    for (let i = query.length - 1; i >= 0; i--) steps.push(query.slice(0, i));
  }
  // Each keystroke: the input event, the commit it causes, then layout.
  async function keystrokes(field, laidOut) {
    const times = [];
    for (const text of steps) {
      const t0 = performance.now();
      setValue.call(field, text);
      field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText" }));
      // React commits a discrete update in a microtask queued before these.
      await Promise.resolve();
      await Promise.resolve();
      laidOut().getBoundingClientRect();
      times.push(performance.now() - t0);
      if (field.value !== text) throw new Error(`the field shows ${field.value}, not ${text}`);
    }
    return times;
  }

  // The floor on this machine now: the same keystrokes into a bare field that draws nothing.
  const bare = document.createElement("input");
  document.body.append(bare);
  const floor = await keystrokes(bare, () => bare);
  bare.remove();

  const h = window.__harness;
  h.hosts.setState({ tree: groups });
  h.mountScreen("CommandPalette", {}, "");
  const opened = performance.now();
  h.ui.getState().setPaletteOpen(true);
  const field = await new Promise((resolve) => {
    const look = () => {
      const f = document.querySelector(".palette-search input");
      if (f) resolve(f);
      else requestAnimationFrame(look);
    };
    look();
  });
  document.querySelector(".palette-list").getBoundingClientRect();
  const openMs = performance.now() - opened;

  const times = await keystrokes(field, () => document.querySelector(".palette-list, .palette-empty"));
  return { openMs, times, floor };
}

const queries = ["db-12", "10.4.7", "worker-99"];
const all = [];
const floors = [];
const opens = [];
try {
  for (let r = 0; r < rounds; r++) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.addInitScript(readFileSync(path.join(ui, "tests/browser/bridge.js"), "utf8"));
    await page.goto(origin + "/harness/");
    await page.waitForFunction(() => !!window.__harness);
    const result = await page.evaluate(measureInPage, { hosts: HOSTS, queries });
    all.push(...result.times);
    floors.push(...result.floor);
    opens.push(result.openMs);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}

const quantile = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const at = quantile(all);
const base = quantile(floors);
const ms = (x) => `${x.toFixed(2)} ms`;
console.log(
  `palette over ${HOSTS} hosts, ${all.length} keystrokes in ${rounds} rounds (chromium ${browser.version()})`,
);
console.log(`  per keystroke: median ${ms(at(0.5))}, p95 ${ms(at(0.95))}, max ${ms(at(1))}`);
console.log(`  bare field, same keystrokes: median ${ms(base(0.5))}, p95 ${ms(base(0.95))}, max ${ms(base(1))}`);
console.log(
  `  opening with the whole list: median ${ms([...opens].sort((a, b) => a - b)[Math.floor(opens.length / 2)])}`,
);
console.log(`  goal under ${GOAL_MS} ms per keystroke: ${at(0.95) < GOAL_MS ? "met" : "missed"} (p95)`);
