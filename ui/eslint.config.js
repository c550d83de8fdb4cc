// Lint rules of the page, with the layer rules its folders follow: components and the app
// frame reach the backend through stores and hooks, never through the IPC client; the
// layers below the screens never import them; the IPC layer imports nothing else.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const ipcClient = {
  group: ["**/ipc/IpcClient", "**/ipc/IpcClient.*"],
  message: "Reach the backend through a store or a hook.",
};
const bridge = {
  // The plugin client and the event helpers call and listen to the bridge themselves.
  group: [
    "**/ipc/bridge",
    "**/ipc/bridge.*",
    "**/ipc/PluginClient",
    "**/ipc/PluginClient.*",
    "**/ipc/events",
    "**/ipc/events.*",
  ],
  message: "Only hooks (use*.ts) call or listen to the bridge.",
};
const appFrame = { group: ["**/app/*"], message: "Components never import the app frame." };
const screens = {
  group: ["**/components/*", "**/app/*", "**/App", "**/App.*"],
  message: "Lower layers never import screens.",
};
const reactHooksFolder = { group: ["**/hooks/*"], message: "Stores and services never import React hooks." };
const outsideIpc = { group: ["../*"], message: "The IPC layer imports nothing else of the page." };

// Each file of src/ falls under exactly one of these layers.
const hookFiles = ["src/components/**/use*.ts", "src/app/use*.ts"];
const layers = [
  { files: ["src/components/**"], ignores: hookFiles, forbid: [ipcClient, bridge, appFrame] },
  { files: ["src/components/**/use*.ts"], forbid: [ipcClient, appFrame] },
  { files: ["src/app/**", "src/App.tsx", "src/main.tsx"], ignores: hookFiles, forbid: [ipcClient, bridge] },
  { files: ["src/app/use*.ts"], forbid: [ipcClient] },
  { files: ["src/hooks/**"], forbid: [screens] },
  {
    files: [
      "src/stores/**",
      "src/model/**",
      "src/api/**",
      "src/sync/**",
      "src/share/**",
      "src/platform/**",
      "src/auth/**",
    ],
    forbid: [screens, reactHooksFolder],
  },
  { files: ["src/ipc/**"], forbid: [outsideIpc] },
];

export default tseslint.config(
  { ignores: ["dist/", "dist-harness/", "test-results/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: globals.browser },
    rules: { "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }] },
  },
  // Test fixtures named use* are not React hooks.
  { files: ["src/**"], plugins: { "react-hooks": reactHooks }, rules: { "react-hooks/rules-of-hooks": "error" } },
  { files: ["**/*.mjs", "*.ts", "tests/**"], languageOptions: { globals: { ...globals.browser, ...globals.node } } },
  ...layers.map(({ files, ignores, forbid }) => ({
    files,
    ...(ignores ? { ignores } : {}),
    rules: { "no-restricted-imports": ["error", { patterns: forbid }] },
  })),
);
