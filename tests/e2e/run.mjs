// Runs every end-to-end case against the real program and ends with "N passed, N failed".
// Usage: node tests/e2e/run.mjs <path to tarvix> [part of a case file's name]
import { readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { enterOwnNetwork } from "./own_network.mjs";
import { Desktop } from "./webdriver.mjs";

enterOwnNetwork();

const binary = path.resolve(process.argv[2] ?? "build/tarvix");
const here = path.dirname(fileURLToPath(import.meta.url));
const only = process.argv[3] ?? "";
const caseFiles = readdirSync(path.join(here, "cases"))
  .filter((f) => f.endsWith(".mjs") && f.includes(only))
  .sort();

let passed = 0;
let failed = 0;
for (const file of caseFiles) {
  const mod = await import(pathToFileURL(path.join(here, "cases", file)).href);
  // Each file shares one desktop and one program start among its cases. A file may start
  // services first and name the desktop's options and the program it starts.
  const setup = (await mod.prepare?.({ binary })) ?? {};
  const desktop = await new Desktop().start(setup.desktopOptions ?? mod.desktopOptions ?? {});
  let session;
  try {
    session = await desktop.launch(setup.binary ?? binary, setup.args);
    await session.waitForPage();
    for (const [name, fn] of Object.entries(mod.cases)) {
      try {
        await fn({ session, desktop, binary });
        passed++;
        console.log(`ok   ${file}: ${name}`);
      } catch (e) {
        failed++;
        console.log(`FAIL ${file}: ${name}\n     ${e?.stack ?? e}`);
      }
    }
  } catch (e) {
    failed++;
    console.log(`FAIL ${file}: could not start the program\n     ${e?.stack ?? e}`);
  } finally {
    // A file may start its own services and program; it stops them in `teardown`.
    await mod.teardown?.().catch((e) => console.log(`note: teardown of ${file}: ${e?.message ?? e}`));
    if (session) await session.end();
    await desktop.stop();
    await setup.finish?.();
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
