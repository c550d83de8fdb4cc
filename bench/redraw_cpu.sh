#!/usr/bin/env bash
# CPU of ordinary use, split by process, in one run under Xvfb with a real OpenSSH server on
# loopback: a full-screen program refreshing (`top -d 0.5`) in the program's terminal, in the
# page's terminal library alone in a bare WebKitGTK window fed the same bytes at the same pace
# (recorded from the same server), and in xterm running `ssh -tt`; then the program idle,
# without a session and with eight terminal tabs.
# Usage: bench/redraw_cpu.sh [seconds]   (as root, after scripts/build; 120 s a step by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
[ -f ui/node_modules/@xterm/xterm/lib/xterm.js ] || { echo "the page's packages are missing (scripts/build)"; exit 1; }
command -v xterm >/dev/null || { echo "xterm is missing (scripts/install-deps)"; exit 1; }
bench/peers/build.sh
exec bench/whole_group.sh node bench/redraw_cpu.mjs "$build/tarvix" "$build/bench-peers/bare_webview" "${1:-120}"
