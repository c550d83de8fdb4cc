// Browser tests: Debian's chromium, driven by playwright-core, against the built page and
// the harness build, with a scripted bridge. Ends with "N passed, N failed".
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { serve } from "./server.mjs";
import { cases as pageCases } from "./cases.mjs";
import { cases as libraryCases } from "./libraryCases.mjs";
import { cases as screenCases } from "./screenCases.mjs";
import { cases as terminalCases } from "./terminalCases.mjs";

// Usage: node tests/browser/run.mjs [part of a case's name]
const only = process.argv[2] ?? "";
const cases = Object.fromEntries(
  Object.entries({ ...pageCases, ...screenCases, ...libraryCases, ...terminalCases }).filter(([name]) =>
    name.includes(only),
  ),
);

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.join(here, "../..");
const bridgeScript = readFileSync(path.join(here, "bridge.js"), "utf8");

const { server, origin } = await serve({ "/harness/": path.join(ui, "dist-harness"), "/": path.join(ui, "dist") });
const profile = mkdtempSync(path.join(os.tmpdir(), "tarvix-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
  viewport: { width: 1200, height: 800 },
});

let passed = 0;
let failed = 0;
try {
  for (const [name, fn] of Object.entries(cases)) {
    const page = await context.newPage();
    await page.addInitScript(bridgeScript);
    try {
      await fn({ page, origin });
      passed++;
      console.log(`ok   ${name}`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${name}\n     ${e?.stack ?? e}`);
    } finally {
      await page.evaluate(() => localStorage.clear()).catch(() => {});
      await page.close();
    }
  }
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
