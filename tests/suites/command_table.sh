#!/usr/bin/env bash
# The backend's side of the page contract (commands, plugin commands and grants, records,
# events) against the page's IPC client, plugin client, record types and event table, then
# the cases that show the check fails when either side changes. Needs the built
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
