#!/usr/bin/env bash
# Builds the benchmarks' peer programs into $BUILD_DIR/bench-peers (default build/) when
# their source is newer.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
mkdir -p "$build/bench-peers"
for tool in bare_webview key_echo; do
  out=$build/bench-peers/$tool
  [ -x "$out" ] && [ ! "bench/peers/$tool.cpp" -nt "$out" ] && continue
  case $tool in
    bare_webview) libs=$(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1) ;;
    key_echo) libs="-lX11 -lXtst" ;;
  esac
  g++ -std=c++20 -O2 -Wall -Wextra "bench/peers/$tool.cpp" -o "$out" $libs
done
