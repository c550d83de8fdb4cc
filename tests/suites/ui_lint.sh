#!/usr/bin/env bash
# The web UI's formatting (Prettier) and lint (ESLint with the layer rules), the same for the
# scripts of tests/e2e and bench/ and the page bridge's script, then the cases that show the
# layer rules refuse and admit what they should, then the structure rules (no folder loop in
# src/, no class defined in two CSS files, unit tests in a tree that mirrors src/) with their
# own cases. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../../ui"
passed=0
failed=0
check() {  # name command...
  local name=$1
  shift
  if "$@"; then
    echo "ok   $name"; passed=$((passed + 1))
  else
    echo "FAIL $name"; failed=$((failed + 1))
  fi
}

{ [ -d node_modules ] || npm ci --no-audit --no-fund; } || { echo "0 passed, 1 failed"; exit 1; }

check "formatting (npm run format:check)" npm run --silent format:check
check "lint (npm run lint)" npm run --silent lint
check "page bridge script (prettier, eslint)" bash -c 'cd .. && ui/node_modules/.bin/prettier --config ui/.prettierrc.json --check src/window/page_bridge.js && ui/node_modules/.bin/eslint --config ui/eslint.config.js src/window/page_bridge.js'
# The scripts follow the page's style; `prettier --write` with the same arguments fixes them.
scripts=("../tests/e2e/**/*.mjs" "../bench/**/*.mjs")
check "formatting of tests/e2e and bench/" npx prettier --config .prettierrc.json --check "${scripts[@]}"
check "lint of tests/e2e and bench/" bash -c 'cd .. && ui/node_modules/.bin/eslint -c ui/eslint.scripts.config.js tests/e2e bench'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Runs a script that ends with "N passed, N failed" and adds its counts.
counted() {  # script
  node "$1" >"$log" 2>&1
  cat "$log"
  local line
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
  if [ -n "$line" ]; then
    passed=$((passed + $(echo "$line" | awk '{print $1}')))
    failed=$((failed + $(echo "$line" | awk '{print $3}')))
  else
    failed=$((failed + 1))
  fi
}
counted tests/lint/boundaries.mjs
counted tests/lint/structureCheck.mjs
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
