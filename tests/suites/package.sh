#!/usr/bin/env bash
# The Debian package of the program of BUILD_DIR (default build/), made there by cpack from the
# install rules, as scripts/package makes it from build/: its name, fields, files, dependencies,
# desktop entry, metainfo, copyright file and lintian's errors; then installed with apt, the
# installed program started under Xvfb (tests/e2e/installed_program.mjs) and the package
# removed: its files go, the user's data folder stays, the machine's packages are as before.
# The test command packages its own tree's program: the install rules and package settings are
# the same in every tree, and cpack builds nothing, so build/ is left alone and nothing is
# built twice. Needs root. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
tree=${BUILD_DIR:-build}
passed=0
failed=0
pass() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1${2:+: $2}"; failed=$((failed + 1)); }
check() {  # name command...: passes when the command succeeds
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then pass "$name"; else fail "$name" "$out"; fi
}
same() {  # name got want
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "got '$2', want '$3'"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

config_text() { sed -n "s/.*constexpr std::string_view $1 = \"\([^\"]*\)\".*/\1/p" src/config/app_config.h; }
name=$(config_text kProductName)
id=$(config_text kIdentifier)
description=$(config_text kDescription)
version=$(node -p 'require("./ui/package.json").version')
arch=$(dpkg --print-architecture)
deb=$tree/tarvix_${version}_${arch}.deb
work=$(mktemp -d)
installed_here=no
# Purges the packages that installing the package brought in (as apt foresaw them), and only those.
purge_brought() {
  local brought
  brought=$(cat "$work/brought" 2>/dev/null)
  # shellcheck disable=SC2086
  [ -n "$brought" ] && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 $brought >/dev/null 2>&1
}
# Removes what this suite installed and its temporary files.
cleanup() {
  if [ "$installed_here" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 tarvix >/dev/null 2>&1
    purge_brought
    installed_here=no
  fi
  rm -rf "$work"
}
trap cleanup EXIT

rm -f "$tree"/tarvix_*.deb
if ! out=$(cd "$tree" && cpack -G DEB 2>&1) || [ ! -f "$deb" ]; then
  fail "cpack makes $deb" "$out"
  finish
fi
pass "cpack makes $deb"
dpkg-deb -x "$deb" "$work/root"
field() { dpkg-deb -f "$deb" "$1"; }

# Control fields.
while IFS='|' read -r key want; do
  same "field $key" "$(field "$key")" "$want"
done <<EOF
Package|tarvix
Version|$version
Architecture|$arch
Section|net
EOF
same "the description's synopsis is the program's description" "$(field Description | head -n 1)" "$description"

# Files: exactly these, nothing of the build or the tests.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' | sort)
same "the package's files" "$files" "$(sort <<EOF
/usr/bin/tarvix
/usr/share/applications/$id.desktop
/usr/share/doc/tarvix/changelog.gz
/usr/share/doc/tarvix/copyright
/usr/share/icons/hicolor/128x128/apps/$id.png
/usr/share/icons/hicolor/128x128@2/apps/$id.png
/usr/share/icons/hicolor/32x32/apps/$id.png
/usr/share/metainfo/$id.metainfo.xml
EOF
)"
same "/usr/bin/tarvix is executable by all" \
  "$(dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/tarvix" {print $1, $2}')" "-rwxr-xr-x root/root"
check "/usr/bin/tarvix is stripped" grep -q ", stripped" <(file "$work/root/usr/bin/tarvix")

# The bundle icons, each in the theme folder of its size.
while IFS='|' read -r folder source pixels; do
  icon=$work/root/usr/share/icons/hicolor/$folder/apps/$id.png
  if cmp -s "$icon" "src/config/icons/$source" && file "$icon" | grep -q "PNG image data, $pixels,"; then
    pass "the $folder icon is $source ($pixels)"
  else
    fail "the $folder icon is $source ($pixels)" "$(file "$icon")"
  fi
done <<EOF
32x32|32x32.png|32 x 32
128x128|128x128.png|128 x 128
128x128@2|128x128@2x.png|256 x 256
EOF

# Depends: the Secret Service, the package of every library the program links, nothing of the build.
depends=$(field Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' | sort -u)
check "Depends names gnome-keyring" grep -qx gnome-keyring <<<"$depends"
missing=""
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for lib in $(objdump -p "$work/root/usr/bin/tarvix" | awk '$1 == "NEEDED" {print $2}'); do
  owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n 1 | cut -d: -f1)
  if [ -z "$owner" ] || ! grep -qx "$owner" <<<"$depends"; then missing+=" $lib(${owner:-no package})"; fi
done
same "Depends names the package of every library the program links" "${missing# }" ""
same "Depends names nothing of the build" \
  "$(grep -E -- '-dev$|^(cmake|build-essential|pkg-config|nodejs|npm|gcc.*|g\+\+.*|clang.*|ccache)$' <<<"$depends")" ""

# The desktop entry: valid, named after the identifier, with the program's name and icon.
entry=$work/root/usr/share/applications/$id.desktop
check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$entry"
while IFS='|' read -r key want; do
  same "desktop entry $key" "$(sed -n "s/^$key=//p" "$entry")" "$want"
done <<EOF
Type|Application
Name|$name
Comment|$description
Exec|tarvix
Icon|$id
Terminal|false
Categories|Network;RemoteAccess;
StartupWMClass|tarvix
EOF

# The metainfo: valid, naming the identifier, the desktop entry and this version.
metainfo=$work/root/usr/share/metainfo/$id.metainfo.xml
check "appstreamcli validates the metainfo" appstreamcli validate --no-net "$metainfo"
for want in "<id>$id</id>" "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "<release version=\"$version\""; do
  check "the metainfo holds $want" grep -qF "$want" "$metainfo"
done

# The copyright file names every library bundled into the page.
unnamed=""
for dep in $(node -p 'Object.keys(require("./ui/package.json").dependencies).join("\n")'); do
  grep -qE "(^|[ ,])$dep([ ,]|$)" "$work/root/usr/share/doc/tarvix/copyright" || unnamed+=" $dep"
done
same "the copyright file names every library of the page" "${unnamed# }" ""

# lintian: no errors. Its warnings are shown; those that stay are the description, which
# starts with an article ("A modern SSH client"), and the program's missing manual page.
report=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ')
[ -n "$report" ] && echo "$report"
same "lintian reports no error" "$(grep '^E: ' <<<"$report")" ""

# Installing with apt, the installed program, removing it.
if dpkg-query -W -f='${Status}' tarvix 2>/dev/null | grep -q "ok installed"; then
  fail "installing" "tarvix is installed on this machine already: remove it first"
  finish
fi
dpkg-query -W -f='${Package}\n' | sort >"$work/packages-before"
# Every folder above the package's files, below /.
package_folders() {
  local f d
  for f in $files; do
    d=$(dirname "$f")
    while [ "$d" != / ]; do echo "$d"; d=$(dirname "$d"); done
  done | sort -u
}
folders_before=$(for d in $(package_folders); do [ -d "$d" ] && echo "$d"; done)
apt-get -s install "./$deb" 2>/dev/null | awk '$1 == "Inst" && $2 != "tarvix" {print $2}' >"$work/brought"
installed_here=yes
if ! out=$(DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "./$deb" 2>&1); then
  fail "apt-get install ./$deb" "$out"
  finish
fi
pass "apt-get install ./$deb"
same "the package is installed at its version" "$(dpkg-query -W -f='${Status} ${Version}' tarvix)" \
  "install ok installed $version"
same "tarvix on PATH is /usr/bin/tarvix" "$(command -v tarvix)" /usr/bin/tarvix

data_home=$work/data
mkdir -p "$data_home"
node tests/e2e/installed_program.mjs /usr/bin/tarvix "/usr/share/applications/$id.desktop" "$data_home" \
  >"$work/installed.log" 2>&1
cat "$work/installed.log"
line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$work/installed.log" | tail -n 1)
if [ -n "$line" ]; then
  passed=$((passed + $(awk '{print $1}' <<<"$line")))
  failed=$((failed + $(awk '{print $3}' <<<"$line")))
else
  fail "the installed program's cases ran"
fi

check "apt-get remove tarvix" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 tarvix
status=$(dpkg-query -W -f='${db:Status-Status}' tarvix 2>/dev/null)
same "the package is gone" "${status:-not-installed}" not-installed
left=""
for f in $files; do [ -e "$f" ] && left+=" $f"; done
for d in $(package_folders); do
  [ -d "$d" ] && ! grep -qx "$d" <<<"$folders_before" && left+=" $d"
done
same "removing leaves none of the package's files or folders" "${left# }" ""
check "removing leaves the user's data folder" test -f "$data_home/com.tarvix.ssh/tarvix_local.db"
purge_brought
installed_here=no
same "the machine's packages are those it had before" \
  "$(dpkg-query -W -f='${Package}\n' | sort | diff "$work/packages-before" -)" ""
finish
