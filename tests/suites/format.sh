#!/usr/bin/env bash
# Every C++ file is laid out as .clang-format says: one check per file.
set -uo pipefail
cd "$(dirname "$0")/../.."
passed=0
failed=0
while IFS= read -r -d '' file; do
  if out=$(clang-format --dry-run -Werror "$file" 2>&1); then
    passed=$((passed + 1))
  else
    echo "FAIL $file"
    echo "$out" | head -n 20
    failed=$((failed + 1))
  fi
done < <(find src tests bench tools -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
