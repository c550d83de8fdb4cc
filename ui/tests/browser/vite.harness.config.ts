import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: path.join(here, "harness"),
  base: "/harness/",
  logLevel: "warn",
  build: { outDir: path.join(here, "../../dist-harness"), emptyOutDir: true, target: "es2021" },
});
