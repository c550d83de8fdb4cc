#!/usr/bin/env bash
# Typing into the command palette over 10,000 hosts in the real window (WebKitGTK under Xvfb,
# driven through WebKitWebDriver): per keystroke, the key event to the filtered list drawn.
# Usage: bench/palette_keystroke.sh [rounds]   (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
exec bench/whole_group.sh node bench/palette_keystroke.mjs "$build/tarvix" "${1:-3}"
