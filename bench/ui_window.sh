#!/usr/bin/env bash
# Cold start to the first drawn window, idle memory, memory with four terminal tabs that each
# printed 10,000 lines, and key-press-to-echo latency of the program, each beside a bare
# WebKitGTK window showing an empty page (an editable box for the latency), in the same run under
# Xvfb, with a real OpenSSH server on loopback.
# Usage: bench/ui_window.sh [runs]   (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tarvix ] || { echo "build the program first (scripts/build)"; exit 1; }
bench/peers/build.sh
exec node bench/ui_window.mjs build/tarvix build/bench-peers/bare_webview "${1:-7}"
