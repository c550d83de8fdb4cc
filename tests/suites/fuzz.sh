#!/usr/bin/env bash
# The libFuzzer harnesses of tests/fuzz: built once with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each run from its seeds for a short, fixed time. Any
# finding (a crash, a sanitizer report, a leak, a hang, a broken invariant) fails its
# harness; the input that found it is kept in build-fuzz/findings. FUZZ_SECONDS sets the
# time per harness. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-20}
dir=build-fuzz
passed=0
failed=0

if ! cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DTARVIX_FUZZ=ON \
     -DTARVIX_BUILD_GUI=OFF -DTARVIX_BUILD_TESTS=OFF -DCMAKE_UNITY_BUILD=ON -DTARVIX_WERROR=ON >/dev/null ||
   ! cmake --build "$dir" -j"$(nproc)" --target fuzz_harnesses; then
  echo "the fuzz harnesses did not build"
  echo "0 passed, 1 failed"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/findings"
for seeds in tests/fuzz/seeds/*/; do
  name=$(basename "$seeds")
  corpus="$work/$name"
  mkdir -p "$corpus"
  # New inputs go to a scratch corpus; the seeds in the tree stay as they are.
  if "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/findings/$name-" \
       "$corpus" "$seeds" >"$work/$name.log" 2>&1; then
    echo "ok   $name: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$work/$name.log" |
      grep -Eo '[0-9]+$') runs"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    tail -n 40 "$work/$name.log"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
