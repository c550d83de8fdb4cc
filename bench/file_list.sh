#!/usr/bin/env bash
# A remote folder of many names in the file panel of the real window (WebKitGTK under Xvfb, a
# real OpenSSH server on loopback), on the cores the caller gives it: the time from the click on
# the folder to its rows drawn, the time to scroll to its last row, and the memory of the web
# process and of the backend before, after and at their peak.
# Usage: bench/file_list.sh [names | cap]   (as root, after scripts/build; pin it yourself,
#   e.g. taskset -c 0,1 bench/file_list.sh, as the figures below were)
#   names (200,000 by default): a real folder of that many files. Goal: listed and scrolled
#     within 10 s, the web process and the backend each growing by less than 300 MB.
#   cap: a server double's folder just under both listing caps, 999,000 names of 250 bytes.
#     Goal: the web process growing by less than 600 MB, the backend by less than 300 MB.
# Measured on a shared 8-core machine (load about 25), pinned to two cores:
#   200,000 names: listed in 4.8 s (4.5 s when the listing crossed whole), the last row drawn 89
#     ms after the jump to the end, the web process 62 MB above its idle 226 MB at its peak and
#     41 MB once shown (88 and 68 MB), the backend 8 MB at its peak (79 MB).
#   at the cap, two runs: listed in 8.9 and 12.2 s (22.1 s when the listing crossed whole), the
#     web process 438 to 440 MB above its idle 217 MB once shown and 553 to 612 MB at its peak
#     (1,257 and 1,272 MB), the backend 12 to 17 MB (2,565 MB at its peak and 463 MB kept). The
#     page keeps the 250 MB of names, an object and a joined path per entry; its peak is the
#     engine's collector running behind the parts as they come.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
exec bench/whole_group.sh node bench/file_list.mjs "$build/tarvix" "${1:-200000}"
