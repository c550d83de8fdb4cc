#!/usr/bin/env bash
# The window layer releases web-engine references only through the owners of
# src/window/engine_ref.h, which check the thread: no raw unref call, no unchecked owner.
# It keeps no JavaScript-engine context or value past the handler that got it, and makes none
# to answer with: no file names an engine context, makes an engine value or answers a reply
# with one, no header declares a member of an engine value's type, and no extra reference of
# a message, value or context is taken (a waiting request is held by its reply alone). Each
# check is first shown to catch a line of the kind it forbids.
# Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
passed=0
failed=0
unchecked='\b(g_object_unref|(webkit|jsc|gtk|gdk)_[a-z_]+_unref)[[:space:]]*\(|platform::(GObjectPtr|take_ref)'
# An engine context, a value made here or answered with, or an extra reference of a value.
kept='\bJSCContext\b|\bjsc_context_[a-z_]+|\bjsc_value_get_context\b|\bjsc_value_new[a-z_]*\b|\bwebkit_script_message_reply_return_value\b|(engine_ref|g_object_ref)[[:space:]]*\([^)]*(message|value|context)\b'
# A member or variable of an engine value's type in a header (a parameter is followed by ","
# or ")"): it could keep one past its handler.
in_header='\b(JSC[A-Z][A-Za-z]*|WebKitJavascriptResult)\b[^,()]*;'

fail() {
  echo "FAIL $1"
  failed=$((failed + 1))
}

# name, pattern, a line the pattern must catch
self_check() {
  if grep -qE "$2" <<<"$3"; then passed=$((passed + 1)); else fail "the $1 check misses: $3"; fi
}
self_check "unchecked release" "$unchecked" "  g_object_unref(view);"
self_check "kept context" "$kept" "    EnginePtr<JSCContext> context;"
self_check "kept context" "$kept" "  held_.emplace(id, Held{reply_ref(reply), engine_ref(context)});"
self_check "kept context" "$kept" "  EnginePtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));"
self_check "kept value" "$kept" "  auto kept = engine_ref(message);"
self_check "header" "$in_header" "  EnginePtr<JSCValue> last_message_;"
self_check "header" "$in_header" "  std::unordered_map<Id, JSCValue*> held_;"
self_check "answer with a value" "$kept" "  webkit_script_message_reply_return_value(reply, value.get());"

for file in src/window/*.cpp src/window/*.h; do
  ok=1
  case "$file" in
    src/window/engine_ref.*) ;;
    *)
      if found=$(grep -nE "$unchecked" "$file"); then
        fail "$file releases an engine reference unchecked:"
        echo "$found"
        ok=0
      fi
      ;;
  esac
  if found=$(grep -nE "$kept" "$file"); then
    fail "$file names an engine context, makes an engine value or keeps one:"
    echo "$found"
    ok=0
  fi
  case "$file" in
    *.h)
      if found=$(grep -nE "$in_header" "$file" | grep -vE '^[0-9]+:[[:space:]]*//'); then
        fail "$file declares a member or variable of an engine value:"
        echo "$found"
        ok=0
      fi
      ;;
  esac
  [ "$ok" -eq 1 ] && passed=$((passed + 1))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
