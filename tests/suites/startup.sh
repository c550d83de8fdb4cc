#!/usr/bin/env bash
# Start-up failures of the real program (of BUILD_DIR, default build/) end with exit code 101
# and a message.
set -uo pipefail
cd "$(dirname "$0")/../.."
passed=0
failed=0
check() {  # name expected-code expected-text command...
  local name=$1 code=$2 text=$3
  shift 3
  local out rc
  out=$("$@" 2>&1)
  rc=$?
  if [ "$rc" -eq "$code" ] && grep -qF "$text" <<<"$out"; then
    echo "ok   $name"; passed=$((passed + 1))
  else
    echo "FAIL $name: exit $rc, output: $out"; failed=$((failed + 1))
  fi
}
check "no display: exit 101" 101 "error while running the application" \
  env -u DISPLAY -u WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS=unix:path=/nonexistent "${BUILD_DIR:-build}/tarvix"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
