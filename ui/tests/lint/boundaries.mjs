// Checks that the lint configuration's layer rules refuse and admit the imports they should.
// Prints one line a case and ends with "N passed, N failed".
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// [importing file, imported module, refused?]
const cases = [
  ["src/components/Sidebar/HostRow.tsx", "../../ipc/IpcClient", true],
  ["src/components/Sidebar/HostRow.tsx", "../../ipc/bridge", true],
  ["src/components/Sidebar/HostRow.tsx", "../../ipc/PluginClient", true],
  ["src/components/Sidebar/HostRow.tsx", "../../ipc/events", true],
  ["src/components/Sidebar/HostRow.tsx", "../../app/AppShell", true],
  ["src/components/Sidebar/HostRow.tsx", "../../stores/hostStore", false],
  ["src/components/Sidebar/HostRow.tsx", "../../hooks/useAppInfo", false],
  ["src/components/Sidebar/HostRow.tsx", "../../ipc/errorText", false],
  ["src/components/Terminal/useSessionEvents.ts", "../../ipc/bridge", false],
  ["src/components/Terminal/useSessionEvents.ts", "../../ipc/IpcClient", true],
  ["src/app/AppShell.tsx", "../ipc/IpcClient", true],
  ["src/app/AppShell.tsx", "../ipc/bridge", true],
  ["src/app/AppShell.tsx", "../components/Sidebar/Sidebar", false],
  ["src/app/useUpdater.ts", "../ipc/bridge", false],
  ["src/app/useUpdater.ts", "../ipc/PluginClient", false],
  ["src/app/AppShell.tsx", "../ipc/PluginClient", true],
  ["src/app/useUpdater.ts", "../ipc/IpcClient", true],
  ["src/App.tsx", "./ipc/IpcClient", true],
  ["src/stores/hostStore.ts", "../ipc/IpcClient", false],
  ["src/stores/hostStore.ts", "../components/Sidebar/Sidebar", true],
  ["src/stores/hostStore.ts", "../app/AppShell", true],
  ["src/stores/hostStore.ts", "../App", true],
  ["src/stores/hostStore.ts", "../hooks/useAppInfo", true],
  ["src/sync/fullSync.ts", "../components/Sidebar/Sidebar", true],
  ["src/model/paneLayout.ts", "../components/Sidebar/Sidebar", true],
  ["src/model/paneLayout.ts", "../hooks/useAppInfo", true],
  ["src/api/cloudSync.ts", "../ipc/IpcClient", false],
  ["src/hooks/useAppInfo.ts", "../ipc/bridge", false],
  ["src/hooks/useAppInfo.ts", "../ipc/PluginClient", false],
  ["src/hooks/useAppInfo.ts", "../components/Sidebar/Sidebar", true],
  ["src/ipc/IpcClient.ts", "./bridge", false],
  ["src/ipc/IpcClient.ts", "../stores/hostStore", true],
];

const eslint = new ESLint({ cwd: ui });
let passed = 0;
let failed = 0;
for (const [file, module, refused] of cases) {
  const code = `import * as probe from "${module}";\nexport const used = probe;\n`;
  const [result] = await eslint.lintText(code, { filePath: path.join(ui, file) });
  const hits = result.messages.filter((m) => m.ruleId === "no-restricted-imports");
  const others = result.messages.filter((m) => m.ruleId !== "no-restricted-imports");
  const ok = hits.length > 0 === refused && others.length === 0;
  const what = `${file} imports ${module}: ${refused ? "refused" : "admitted"}`;
  if (ok) {
    passed++;
    console.log(`ok   ${what}`);
  } else {
    failed++;
    console.log(`FAIL ${what}; got ${JSON.stringify(result.messages.map((m) => m.message))}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
