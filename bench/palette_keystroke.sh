#!/usr/bin/env bash
# Filtering and drawing the command palette's list per keystroke over 10,000 hosts, in
# Debian's chromium driven by playwright-core. Usage: bench/palette_keystroke.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/../ui"
{ [ -d node_modules ] || npm ci --no-audit --no-fund; } >/dev/null
npm run build:harness --silent >/dev/null 2>&1
exec node ../bench/palette_keystroke.mjs "${1:-5}"
