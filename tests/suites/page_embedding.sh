#!/usr/bin/env bash
# The build embeds the built page once it exists, also in a tree configured while it was
# missing, follows its changes, and falls back to the placeholder when it is gone: each step
# builds only the asset source of a tree of its own. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
passed=0
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page=$work/dist
tree=$work/build
generated=$tree/generated/embedded_assets.cpp

check() {  # name grep-pattern present(1)|absent(0)
  local found=0
  grep -qF -- "$2" "$generated" 2>/dev/null && found=1
  if [ "$found" -eq "$3" ]; then
    echo "ok   $1"; passed=$((passed + 1))
  else
    echo "FAIL $1: \"$2\" is $([ "$found" -eq 1 ] && echo there || echo missing)"; failed=$((failed + 1))
  fi
}
build() {
  cmake --build "$tree" --target tarvix_assets >"$work/build.log" 2>&1 || { cat "$work/build.log"; return 1; }
}

if ! cmake -S . -B "$tree" -DTARVIX_PAGE_DIR="$page" -DTARVIX_BUILD_GUI=OFF -DTARVIX_BUILD_TESTS=OFF \
     >"$work/configure.log" 2>&1 || ! build; then
  cat "$work/configure.log"
  echo "0 passed, 1 failed"
  exit 1
fi
check "without the page the placeholder is embedded" '{"/index.html", "text/html"' 1
check "without the page nothing of it is embedded" "/assets/" 0

mkdir -p "$page/assets"
printf '<!doctype html><script src="/assets/marker-a.js"></script>' >"$page/index.html"
printf '12345' >"$page/assets/marker-a.js"
build
check "a later build embeds the page" '{"/assets/marker-a.js", "text/javascript"' 1
check "a later build embeds the page's content" "kAssetSize0 = 5;" 1

printf '1234567' >"$page/assets/marker-a.js"
build
check "a changed page file is embedded again" "kAssetSize0 = 7;" 1

mv "$page/assets/marker-a.js" "$page/assets/marker-b.js"
build
check "a renamed page file is embedded under its new name" '"/assets/marker-b.js"' 1
check "the old name is gone" '"/assets/marker-a.js"' 0

rm -rf "$page"
build
check "once the page is gone the placeholder is embedded again" "/assets/" 0

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
