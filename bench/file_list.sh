#!/usr/bin/env bash
# A remote folder of 200,000 names in the file panel of the real window (WebKitGTK under Xvfb,
# a real OpenSSH server on loopback), everything pinned to two cores: the time from the click on
# the folder to its rows drawn, the time to scroll to its last row, and the web process's memory
# before and after. Goal: listed and scrolled within 10 s, the web process growing by less than
# 300 MB. Usage: bench/file_list.sh [names]   (as root, after scripts/build)
# Measured on a shared 8-core machine, pinned to two cores: listed in 3.4 to 4.1 s, the last row
# drawn 36 to 40 ms after the jump to the end, the web process 109 to 112 MB above its idle
# 230 MB at its peak (about 70 MB once the listing is shown).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
exec taskset -c 0,1 node bench/file_list.mjs "$build/tarvix" "${1:-200000}"
