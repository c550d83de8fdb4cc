#!/usr/bin/env bash
# Heavy output in the real window, beside xterm running `ssh -tt` (as it comes and with
# fastScroll) under the same Xvfb in the same run: `seq 1 3000000` drawn to its last line
# (rendered MiB/s and the ratio to xterm), the memory of the program's processes during 30 s
# of `cat /dev/zero | base64`, and how long Ctrl+C takes to bring the prompt back.
# Usage: bench/heavy_output.sh [rounds]   (as root, after scripts/build; with WINDOWS_ONLY=1
# the outside terminal is left out)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
[ "${WINDOWS_ONLY:-0}" = 1 ] || command -v xterm >/dev/null || { echo "xterm is missing (scripts/install-deps)"; exit 1; }
exec bench/whole_group.sh node bench/heavy_output.mjs "$build/tarvix" "${1:-3}"
