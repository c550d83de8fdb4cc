#!/usr/bin/env bash
# Cold start to the first drawn window, idle memory, memory with four terminal tabs that each
# printed 10,000 lines, and key-press-to-echo latency of the program, each beside a bare
# WebKitGTK window showing an empty page (an editable box for the latency), in the same run under
# Xvfb, with a real OpenSSH server on loopback.
# Usage: bench/ui_window.sh [runs]   (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
mkdir -p "$build/bench-peers"
peer=$build/bench-peers/bare_webview
if [ ! -x "$peer" ] || [ bench/peers/bare_webview.cpp -nt "$peer" ]; then
  g++ -std=c++20 -O2 -Wall -Wextra bench/peers/bare_webview.cpp -o "$peer" \
    $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
fi
exec node bench/ui_window.mjs "$build/tarvix" "$peer" "${1:-7}"
