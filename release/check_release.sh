#!/usr/bin/env bash
# check_release.sh - what a release must hold, checked as its users meet it:
#   1. the SDK installed into a fresh prefix, the example weapon (its
#      installed copy) and the example host built against it from outside
#      the tree (find_package and pkg-config), the weapon's plugin-check test
#      and the host run there, the plug-in guide's listing built against it;
#   2. the packages of the three builds made by CPack, each made a second
#      time in another folder and compared byte for byte; the .debs'
#      dependencies against what dpkg-shlibdeps finds in their binaries, the
#      same from a build that found SDL2 another way, and no 64-bit .deb from
#      a build without the window and the video;
#   3. the amd64 .deb installed with dpkg, its plugin-check and arena run from
#      a folder with no build in sight; the i386 .deb installed beside it,
#      both plug-in sets loading and the 64-bit programs and SDK still there;
#      both removed, and nothing of them left;
#   4. the Windows zip unpacked: exactly its files, sums that hold, DLL tables
#      with only their exports and system imports, DLLs stripped and linked
#      to the debug files zipped beside them, and the Wine test host loading
#      the DLLs from the unpacked folder.
#
#     release/check_release.sh [BUILD] [BUILD_I386] [BUILD_WIN32]
#
# The three builds (default build, build-i386, build-win32) are configured
# and built, as .ci/run leaves them. Needs root or sudo for dpkg.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build}")
build_i386=$(realpath "${2:-build-i386}")
build_win32=$(realpath "${3:-build-win32}")
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

step() { printf '\n== release: %s\n' "$*"; }
fail() { echo "release: FAIL: $*" >&2; exit 1; }

# The same commit's date in every package, whoever builds it.
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# cpack_in BUILD: the build folder's packages, made afresh.
cpack_in() { (cd "$1" && rm -f ./*.deb ./*.tar.gz ./*.zip && cpack > cpack.log 2>&1) || { cat "$1/cpack.log"; fail "cpack in $1"; }; }

# same_bytes A B: the files named alike in folders A and B are identical.
same_bytes() {
  local a=$1 b=$2 f
  for f in "$a"/*.deb "$a"/*.tar.gz "$a"/*.zip; do
    [ -e "$f" ] || continue
    cmp "$f" "$b/$(basename "$f")" || fail "$(basename "$f") differs between $a and $b"
    echo "same bytes: $(basename "$f")"
  done
}

#----------------------------------------------------------------------------
step "the SDK from outside the tree"
sdk=$work/sdk
cmake --install "$build" --prefix "$sdk" > "$work/install.log"
for f in bin/arena bin/plugin-check include/space_combat_plugins/shiprec.h \
         include/space_combat_plugins/plugin_loader.h lib/libspace_combat_plugins_loader.a \
         lib/cmake/space_combat_plugins/space_combat_plugins-config.cmake \
         lib/cmake/space_combat_plugins/space_combat_plugins-config-version.cmake \
         lib/pkgconfig/space_combat_plugins.pc; do
  [ -f "$sdk/$f" ] || fail "the install lacks $f"
done
plugins=$sdk/lib/space_combat_plugins/plugins
for f in $(tools/roster | sed 's/$/.so/') $(tools/roster --textures); do
  [ -f "$plugins/$f" ] || fail "the plug-in folder lacks $f"
done
version=$(sed -n 's/^project(space_combat_plugins VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$("$sdk/bin/arena" --version)" = "arena $version" ] || fail "arena --version is not $version"
[ "$("$sdk/bin/plugin-check" --version)" = "plugin-check $version" ] || fail "plugin-check --version is not $version"
echo "arena and plugin-check say version $version"

# The example weapon as a reader finds it: copied out of the install.
cp -r "$sdk/share/doc/space_combat_plugins/examples/ember" "$work/ember-src"
cmake -S "$work/ember-src" -B "$work/ember" -DCMAKE_PREFIX_PATH="$sdk" > "$work/ember.log"
cmake --build "$work/ember" -j "$jobs" >> "$work/ember.log"
ctest --test-dir "$work/ember" --output-on-failure --no-tests=error

cmake -S examples/host -B "$work/host" -DCMAKE_PREFIX_PATH="$sdk" > "$work/host.log"
cmake --build "$work/host" -j "$jobs" >> "$work/host.log"
DISPLAY= "$work/host/example_host" "$plugins" 300 | tee "$work/host.out"
grep -q '^ship 4: ' "$work/host.out" || fail "the example host (find_package) printed no ships"

mkdir -p "$work/host-pc"
PKG_CONFIG_PATH=$sdk/lib/pkgconfig make -s -C examples/host O="$work/host-pc"
DISPLAY= "$work/host-pc/example_host" "$plugins" 300 > "$work/host-pc.out"
# The ship seeds from the clock: each battle is its own, so only its shape
# is compared.
grep -q '^ship 4: ' "$work/host-pc.out" || fail "the example host (pkg-config) printed no ships"
echo "the example host, found with pkg-config, plays too"

# The installed arena finds its plug-ins beside itself, from anywhere.
(cd "$work" && DISPLAY= "$sdk/bin/arena" --headless --frames 120 --out "$work/arena-sdk" > "$work/arena-sdk.log") ||
  fail "the installed arena (see $work/arena-sdk.log)"

bash tests/guide/check_plugin_guide.sh docs/writing-a-plugin.md "$work/guide" "$sdk"

#----------------------------------------------------------------------------
step "packages, each built twice"
cpack_in "$build"
cpack_in "$build_i386"
cpack_in "$build_win32"
repro=$work/repro
cmake -S . -B "$repro/build" -DPLUGINS_TESTS=OFF > /dev/null
cmake --build "$repro/build" -j "$jobs" > /dev/null
cpack_in "$repro/build"
same_bytes "$build" "$repro/build"
cmake -S . -B "$repro/build-win32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLUGINS_TESTS=OFF > /dev/null
cmake --build "$repro/build-win32" -j "$jobs" > /dev/null
cpack_in "$repro/build-win32"
same_bytes "$build_win32" "$repro/build-win32"

deb=$(ls "$build"/space-combat-plugins_*_amd64.deb)
deb_i386=$(ls "$build_i386"/space-combat-plugins-i386_*_i386.deb)
zip=$(ls "$build_win32"/space_combat_plugins-*-win32.zip)
ls "$build"/space_combat_plugins-*-Linux.tar.gz > /dev/null
# The i386 package holds its plug-in folder and nothing else.
dpkg-deb -c "$deb_i386" | awk '{print $6}' | grep -v '/$' > "$work/i386.files"
grep -qv '^\./usr/lib/i386-linux-gnu/space_combat_plugins/plugins/' "$work/i386.files" &&
  fail "the i386 package holds more than the plug-in folder: $(cat "$work/i386.files")"
[ "$(wc -l < "$work/i386.files")" -eq 7 ] || fail "the i386 package lacks files: $(cat "$work/i386.files")"
[ "$(dpkg-deb -f "$deb_i386" Architecture)" = i386 ] || fail "the i386 package is not for i386"
dpkg-deb -f "$deb_i386" Description | head -1 | grep -qi "SDK\|reference host" &&
  fail "the i386 package's summary claims what it does not hold: $(dpkg-deb -f "$deb_i386" Description | head -1)"

# deps_hold DEB: the package's Depends names exactly the packages
# dpkg-shlibdeps finds for its ELF files, none at a lower version.
deps_hold() {
  local deb=$1 dir=$work/shlibdeps/$(basename "$1" .deb) found name version fixed
  rm -rf "$dir" && mkdir -p "$dir/debian" && touch "$dir/debian/control"
  dpkg-deb -x "$deb" "$dir/root"
  mapfile -t elves < <(find "$dir/root" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF && echo "$1"' _ {} \;)
  found=$(cd "$dir" && dpkg-shlibdeps -O "${elves[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  fixed=$(dpkg-deb -f "$deb" Depends)
  [ "$(tr ',' '\n' <<<"$found" | sed 's/ *(.*//; s/^ *//' | sort)" = "$(tr ',' '\n' <<<"$fixed" | sed 's/ *(.*//; s/^ *//' | sort)" ] ||
    fail "$(basename "$deb"): Depends '$fixed' names other packages than its binaries need: '$found'"
  while read -r name version; do
    [ -n "$version" ] || continue
    want=$(tr ',' '\n' <<<"$fixed" | sed 's/^ *//' | grep "^$name (" | sed 's/.*(>= \(.*\))/\1/')
    [ -n "$want" ] && dpkg --compare-versions "$want" ge "$version" ||
      fail "$(basename "$deb"): $name needs >= $version, Depends says '${want:-no version}'"
  done < <(tr ',' '\n' <<<"$found" | sed -n 's/^ *\([^ |]*\) (>= \([^)]*\)).*/\1 \2/p')
  echo "$(basename "$deb"): Depends covers its binaries"
}
deps_hold "$deb"
deps_hold "$deb_i386"

# Another machine: SDL2 found through pkg-config, not its CMake package.
other=$work/other-env
cmake -S . -B "$other" -DPLUGINS_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON > /dev/null
cmake --build "$other" -j "$jobs" > /dev/null
cpack_in "$other"
[ "$(dpkg-deb -f "$other"/space-combat-plugins_*_amd64.deb Depends)" = "$(dpkg-deb -f "$deb" Depends)" ] ||
  fail "the .deb's Depends differ with how SDL2 was found"
echo "the same Depends from a build that found SDL2 through pkg-config"
# A machine without SDL2 and FFmpeg makes no 64-bit .deb (its arena would
# lack what the Depends name), and says why.
bare=$work/bare-env
mkdir -p "$work/no-pc"
PKG_CONFIG_LIBDIR=$work/no-pc cmake -S . -B "$bare" -DPLUGINS_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON > /dev/null
(cd "$bare" && cpack -G DEB > cpack.log 2>&1) && fail "a .deb from a build without the window and the video"
grep -q "window=OFF video=OFF" "$bare/cpack.log" || { cat "$bare/cpack.log"; fail "cpack's refusal does not say why"; }
echo "no .deb from a build without the window and the video"

#----------------------------------------------------------------------------
step "the .deb installed, used and removed"
$sudo dpkg -i "$deb"
dpkg -L space-combat-plugins > "$work/deb.files"
installed=/usr/lib/space_combat_plugins/plugins
for p in $(tools/roster); do
  DISPLAY= /usr/bin/plugin-check "$installed/$p.so" > "$work/check-$p.log" ||
    { cat "$work/check-$p.log"; fail "the installed plugin-check on the installed $p"; }
  echo "installed plugin-check: $p passes"
done
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && DISPLAY= /usr/bin/arena --headless --frames 300 > arena.log) ||
  { cat "$work/elsewhere/arena.log"; fail "the installed arena"; }
grep -q '^frames=300$' "$work/elsewhere/arena-out/summary.txt" || fail "the installed arena's summary"
echo "installed arena: 300 frames headless"

# The i386 plug-ins beside them: nothing of the 64-bit package goes.
$sudo dpkg -i "$deb_i386"
dpkg -L space-combat-plugins-i386 > "$work/deb-i386.files"
while read -r f; do
  [ -e "$f" ] || fail "installing the i386 package took away $f"
done < "$work/deb.files"
installed_i386=/usr/lib/i386-linux-gnu/space_combat_plugins/plugins
for p in $(tools/roster); do
  DISPLAY= /usr/bin/plugin-check "$installed/$p.so" > "$work/check-$p.log" ||
    { cat "$work/check-$p.log"; fail "the installed plugin-check on $p beside the i386 package"; }
  DISPLAY= "$build_i386/bin/plugin-check" "$installed_i386/$p.so" > "$work/check-i386-$p.log" ||
    { cat "$work/check-i386-$p.log"; fail "the i386 plugin-check on the installed i386 $p"; }
done
echo "both packages installed: both plug-in sets pass plugin-check, arena, plugin-check and the SDK still there"

$sudo dpkg -r space-combat-plugins space-combat-plugins-i386
while read -r f; do
  [ -d "$f" ] && continue # folders the system shares (/usr, /usr/bin) stay
  [ -e "$f" ] && fail "left behind by the removed packages: $f"
done < <(cat "$work/deb.files" "$work/deb-i386.files")
for d in /usr/lib/space_combat_plugins /usr/lib/i386-linux-gnu/space_combat_plugins; do
  [ -e "$d" ] && fail "left behind: $d"
done
echo "both removed, nothing left"

#----------------------------------------------------------------------------
step "the Windows zip"
mkdir -p "$work/zip" && (cd "$work/zip" && cmake -E tar xf "$zip")
top=$work/zip/$(basename "$zip" .zip)
(cd "$top" && find . -type f | sed 's|^\./||' | sort) > "$work/zip.files"
printf '%s\n' CHANGELOG.md README-windows.txt SHA256SUMS.txt $(tools/roster | sed 's/$/.dll/') \
  $(tools/roster --textures) | sort > "$work/zip.expected"
diff "$work/zip.expected" "$work/zip.files" || fail "the zip holds other files than the player's"
(cd "$top" && sha256sum --quiet -c SHA256SUMS.txt) || fail "the zip's sums"
objdump=$(grep '^CMAKE_OBJDUMP:' "$build_win32/CMakeCache.txt" | cut -d= -f2)
tables=()
for p in $(tools/roster); do
  tables+=("$top/$p.dll" "$build_win32/plugin-exports/$p.def")
done
bash tests/win32/check_dll_tables.sh "$objdump" "${tables[@]}"
# Stripped, each linked by name and CRC to its file in the debug zip.
debug_zip=$(ls "$build_win32"/space_combat_plugins-*-win32-debug.zip)
mkdir -p "$work/debug" && (cd "$work/debug" && cmake -E tar xf "$debug_zip")
for p in $(tools/roster); do
  "$objdump" -h "$top/$p.dll" | grep -q ' \.debug_' && fail "$p.dll keeps debug sections"
  link=$("$objdump" -s -j .gnu_debuglink "$top/$p.dll" | sed -n 's/^ [0-9a-f]\{8\} //p' | cut -c1-35 | tr -d ' \n')
  want=$(python3 -c 'import sys, zlib; n = sys.argv[1].encode(); c = zlib.crc32(open(sys.argv[2], "rb").read())
pad = b"\0" * (4 - len(n) % 4); print((n + pad + c.to_bytes(4, "little")).hex())' "$p.dll.debug" "$work/debug/$p.dll.debug")
  [ "$link" = "$want" ] || fail "$p.dll's debug link ($link) is not $p.dll.debug of the debug zip ($want)"
  "$objdump" -h "$work/debug/$p.dll.debug" | grep -q ' \.debug_info' || fail "$p.dll.debug holds no debug information"
done
echo "the DLLs are stripped, each linked to its debug file in $(basename "$debug_zip")"
probe_dir=$build_win32/tests/probe
grow=$(ls "$build_win32"/tests/win32/win_grow.exe)
rel() { realpath --relative-to="$top" "$1" | tr / '\\'; }
(cd "$top" && WINEPREFIX=$build_win32/wine-prefix bash "$root/tests/win32/wine_run.sh" \
   "$build_win32/tests/win32/win_host.exe" "..\\win32-scratch" "$(rel "$grow")" "$(rel "$probe_dir/KitProbe.dll")") \
  > "$work/win_host.log" 2>&1 || { cat "$work/win_host.log"; fail "the Wine host on the unpacked DLLs"; }
grep -c '^ok' "$work/win_host.log" | sed 's/^/Wine host on the unpacked DLLs: ok checks: /'

echo
echo "release: all passed"
