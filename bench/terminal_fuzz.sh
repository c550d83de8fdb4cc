#!/usr/bin/env bash
# Random control sequences in the real window: files of random CSI, DCS and OSC output with
# counts up to 2^31-1 and past it (from ui/tests/shared/randomSequences.mjs, one seed a round)
# go through `cat` on a real sshd, beside their peer, the same files with every count drawn
# within the screen, in the same run. Prints the sequences fed, ms per MiB of each and the
# page's longest stall (the longest its main thread ran without a break, which bounds the
# longest single write). Then floods of what costs per item: 80,000 terminal queries (each
# answered into the session) and 1,100,000 combining marks on five characters, each beside a
# peer of the same size that asks for nothing, with the program's most threads at a time; and
# checks that a command typed afterwards draws its output.
# Usage: bench/terminal_fuzz.sh [rounds] [sequences a round] [floods: queries,marks]
#        (as root, after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/tarvix" ] || { echo "build the program first (scripts/build)"; exit 1; }
exec bench/whole_group.sh node bench/terminal_fuzz.mjs "$build/tarvix" "${1:-3}" "${2:-200000}" "${3:-queries,marks}"
