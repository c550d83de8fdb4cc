import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import type { OutputBundle, OutputChunk } from "rollup";

const isAuthModule = (id: string | null | undefined) => id?.endsWith("/src/auth/index.ts") ?? false;

// The authentication script starts loading beside the main script: the page's first frame
// waits for it inside the shell.
const preloadAuthScript = {
  name: "preload-auth-script",
  transformIndexHtml: {
    order: "post" as const,
    handler(_html: string, context: { bundle?: OutputBundle }) {
      const chunk = Object.values(context.bundle ?? {}).find(
        (file): file is OutputChunk => file.type === "chunk" && isAuthModule(file.facadeModuleId),
      );
      return chunk
        ? [
            {
              tag: "link",
              attrs: { rel: "modulepreload", crossorigin: true, href: `/${chunk.fileName}` },
              injectTo: "head" as const,
            },
          ]
        : [];
    },
  },
};

export default defineConfig({
  plugins: [react(), preloadAuthScript],
  // The page is served from the program's own origin; assets are referenced from its root.
  base: "/",
  // CLOUD_API_URL, CLERK_PUBLISHABLE_KEY and the maker's settings come from the environment or
  // from .env when the page is built.
  envPrefix: ["VITE_", "CLOUD_API_URL", "CLERK_PUBLISHABLE_KEY", "MAKER_"],
  // The SDK's React bindings never fetch the SDK from the service's hosts: the page hands
  // them the bundled one.
  define: { __BUILD_DISABLE_RHC__: "true" },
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
      // The page half of the authentication plugin, with the SDK, is a script of its own that
      // the main script loads on demand inside the shell.
      output: {
        chunkFileNames: (chunk) =>
          isAuthModule(chunk.facadeModuleId) ? "assets/auth-[hash].js" : "assets/[name]-[hash].js",
      },
    },
  },
});
