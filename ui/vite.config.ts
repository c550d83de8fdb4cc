import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  // The page is served from the program's own origin; assets are referenced from its root.
  base: "/",
  // CLOUD_API_URL and the maker's settings come from the environment or from .env when the
  // page is built.
  envPrefix: ["VITE_", "CLOUD_API_URL", "MAKER_"],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2021",
    // Every script must be a file of its own so its hash can enter the security policy.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      // The page half of the authentication plugin is a script of its own, loaded on demand
      // inside the shell; as an entry it keeps its three exports.
      input: { index: "index.html", auth: "src/auth/index.ts" },
      preserveEntrySignatures: "exports-only",
    },
  },
});
