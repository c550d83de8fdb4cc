#!/usr/bin/env bash
# Key press to drawn echo, measured from outside every window by the same probe (an XTest key
# event, then the first pixels changed at the cursor, read with XGetImage): the program's
# terminal over SSH on loopback, xterm running `ssh -tt` to the same server, and a bare
# WebKitGTK window's editable box with the program's engine settings and with the defaults,
# and the page's terminal library alone in that window (echoing locally, and through a script
# message answered by the native side), in one run under Xvfb.
# Usage: bench/key_echo.sh [rounds]   (as root, after scripts/build; with WINDOWS_ONLY=1 the
# outside terminal is left out and only the windows are measured)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
[ -f ui/node_modules/@xterm/xterm/lib/xterm.js ] || { echo "the page's packages are missing (scripts/build)"; exit 1; }
[ "${WINDOWS_ONLY:-0}" = 1 ] || command -v xterm >/dev/null || { echo "xterm is missing (scripts/install-deps)"; exit 1; }
bench/peers/build.sh
exec bench/whole_group.sh node bench/key_echo.mjs "$build/tarvix" "$build/bench-peers/bare_webview" "$build/bench-peers/key_echo" "${1:-3}"
