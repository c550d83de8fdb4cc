// The command palette over a library of 10,000 hosts in the real window (WebKitGTK through
// WebKitWebDriver): keys typed into its search field as a person types them, and for each
// the time from the key event to the filtered list committed and laid out. See
// palette_keystroke.sh.
import path from "node:path";
import { Page } from "../tests/e2e/page.mjs";
import { Desktop, sleep } from "../tests/e2e/webdriver.mjs";

const [binary, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText ?? 3);
const HOSTS = 10_000;
const PER_GROUP = 100;
const GOAL_MS = 16;
const BACKSPACE = "\uE003";
const queries = ["db-12", "10.4.7", "worker-99"];

// Runs in the page: groups from..to of the library, made through the backend's own commands.
const FILL = `
  const [from, to, perGroup, done] = arguments;
  const invoke = window.__TARVIX_BRIDGE__.invoke;
  const roles = ["web", "api", "db", "cache", "worker"];
  (async () => {
    for (let g = from; g < to; g++) {
      const group = await invoke("create_group", { name: "group " + g, parentId: null });
      const made = [];
      for (let i = 0; i < perGroup; i++) {
        const n = g * perGroup + i;
        made.push(invoke("create_host", { data: { group_id: group.id, name: roles[n % roles.length] + "-" + n,
          hostname: "10." + (g % 256) + "." + i + "." + (n % 250), port: 22, username: "deploy",
          auth_type: "password", require_biometrics: false, tunnel_type: "none" } }));
      }
      await Promise.all(made);
    }
  })().then(() => done(null), (e) => done(String(e)));`;

// Runs in the page: from each key event to the palette's last change that follows it, with
// the layout that change needs.
const WATCH = `
  window.__keys = [];
  window.__changes = [];
  window.addEventListener("keydown", () => window.__keys.push(performance.now()), true);
  const panel = document.querySelector(".palette-panel");
  new MutationObserver(() => {
    panel.getBoundingClientRect();
    window.__changes.push(performance.now());
  }).observe(panel, { subtree: true, childList: true, characterData: true, attributes: true });`;

const desktop = await new Desktop().start();
let session;
try {
  session = await desktop.launch(path.resolve(binary));
  await session.waitForPage();
  const page = new Page(session);
  await page.until(async () => (await session.invoke("get_groups_tree", {})).ok, "the library to open", 30000);
  for (let g = 0; g < HOSTS / PER_GROUP; g += 5) {
    const failed = await session.executeAsync(FILL, [g, g + 5, PER_GROUP]);
    if (failed) throw new Error(`the library was not made: ${failed}`);
  }
  await session.execute("location.reload();");
  await sleep(1000);
  await session.waitForPage();
  await page.text("group 0", "span", 60000);

  const all = [];
  for (let round = 0; round < rounds; round++) {
    await page.keys("k", { ctrl: true });
    await page.css(".palette-panel input");
    await sleep(500);
    await session.execute(WATCH);
    for (const query of queries) {
      const steps = [...query, ...[...query].map(() => BACKSPACE)];
      for (const key of steps) {
        await page.keys(key);
        await sleep(120);
      }
    }
    const [keys, changes] = await session.execute("return [window.__keys, window.__changes];");
    keys.forEach((k, i) => {
      const until = keys[i + 1] ?? Infinity;
      const mine = changes.filter((c) => c >= k && c < until);
      if (mine.length > 0) all.push(mine[mine.length - 1] - k);
    });
    await page.keys("\uE00C"); // Escape closes the palette
    await page.gone(".palette-panel");
  }
  const sorted = [...all].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(
    `palette over ${HOSTS} hosts in the real window (WebKitGTK), ${all.length} keystrokes that changed the list in ${rounds} rounds`,
  );
  console.log(
    `  key event to the list committed and laid out: median ${ms(at(0.5))}, p95 ${ms(at(0.95))}, max ${ms(at(1))}`,
  );
  console.log(`  goal under ${GOAL_MS} ms per keystroke: ${at(0.95) < GOAL_MS ? "met" : "missed"} (p95)`);
} finally {
  await session?.end();
  await desktop.stop();
}
