#!/usr/bin/env bash
# The backend's command table and records against the page's IPC client and record types:
# the same commands, argument keys, answer types and record fields. Needs the built
# fixtures/bin/command_table of BUILD_DIR (default build/).
# Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
table=$(mktemp)
trap 'rm -f "$table"' EXIT
if ! "${BUILD_DIR:-build}/fixtures/bin/command_table" >"$table"; then
  echo "the backend's command table could not be printed"
  echo "0 passed, 1 failed"
  exit 1
fi
{ [ -d ui/node_modules ] || (cd ui && npm ci --no-audit --no-fund); } || { echo "0 passed, 1 failed"; exit 1; }
exec node ui/tests/contract/commandTable.mjs "$table"
