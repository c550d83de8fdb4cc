// Lint rules of the Node.js scripts outside the page: the end-to-end runs (tests/e2e) and the
// benchmarks (bench/). Read from the repository's root: eslint -c ui/eslint.scripts.config.js
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["tests/e2e/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
      // Scripts that the runs hand to the page also use the browser's names.
      globals: { ...globals.node, ...globals.browser },
    },
    rules: { "no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }] },
  },
];
