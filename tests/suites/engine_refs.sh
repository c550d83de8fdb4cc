#!/usr/bin/env bash
# The window layer releases web-engine references only through the owners of
# src/shell/gtk/engine_ref.h, which check the thread: no raw unref call, no unchecked owner.
# Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
passed=0
failed=0
pattern='\b(g_object_unref|(webkit|jsc|gtk|gdk)_[a-z_]+_unref)[[:space:]]*\(|platform::(GObjectPtr|take_ref)'
for file in src/shell/gtk/*.cpp src/shell/gtk/*.h; do
  case "$file" in src/shell/gtk/engine_ref.*) continue ;; esac
  if found=$(grep -nE "$pattern" "$file"); then
    echo "FAIL $file releases an engine reference unchecked:"
    echo "$found"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
