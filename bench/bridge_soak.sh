#!/usr/bin/env bash
# A soak of the real window in a person's rhythm (bench/bridge_soak.mjs): prints how many
# steps of each kind ran, the window-process deaths, the engine's reports and the steps that
# went wrong; exits non-zero when the window process died.
# Usage: bench/bridge_soak.sh [minutes]   (as root, after scripts/build; default 20)
# Several may run at once, each with a private /tmp:
#   unshare -m sh -c 'mount -t tmpfs tmpfs /tmp && exec bench/bridge_soak.sh'
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
exec bench/whole_group.sh node bench/bridge_soak.mjs "${TARVIX_BINARY:-$build/tarvix}" "${1:-20}"
