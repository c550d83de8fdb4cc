#!/usr/bin/env bash
# Cold start to the first drawn window, idle memory (sampled through each run) and memory with
# four terminal tabs that each printed 10,000 lines, each beside a bare WebKitGTK window showing
# an empty page, with the program's engine settings (compositing off, document-viewer cache
# model) and with the defaults, in the same run under Xvfb, with a real OpenSSH server on
# loopback. Memory counts every resident page of a window's processes once (PSS beside it,
# which falls while other programs share the engine's libraries); that needs root.
# Key echo is measured by key_echo.sh.
# Usage: bench/ui_window.sh [runs]   (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
bench/peers/build.sh
exec bench/whole_group.sh node bench/ui_window.mjs "$build/tarvix" "$build/bench-peers/bare_webview" "${1:-7}"
