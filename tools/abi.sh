#!/usr/bin/env bash
# abi.sh - the binary interface of the plug-ins and the loader, kept at each
# release as abidw dumps (<abi-folder>/<version>/<arch>/<name>.abi) and
# checked against the newest release's with abidiff.
#
#   tools/abi.sh dump  <abi-folder> <version> <arch> <library>...
#   tools/abi.sh check <abi-folder> <version> <arch> <library>...
#
# A library is a shared object (<name>.so gives <name>.abi) or a static
# archive of one object (lib<name>.a gives <name>.abi), whose object is read
# as it is: abidw reads a relocatable object's exports and types as it reads
# a shared object's. The libraries need debug information.
#
# check: <version> (the project's, from CMake) against the newest release R
# with dumps under <abi-folder> decides what may differ from R's dumps:
#   same major and minor as R (a patch, or R itself): nothing;
#   same major, higher minor: additions only, new exports and libraries; a
#     removed or changed export or type fails (abidiff --no-added-syms, which
#     leaves added exports out of its exit code and keeps changes in);
#   higher major: anything (the differences are shown, the check passes);
#   lower than R: fails.
# abidiff's exit code: 0 the same, bit 4 a change, bit 8 an incompatible
# change, bits 1 and 2 an error of its own. Changes abidiff itself calls
# harmless (a typedef renamed to the same type, ...) count as none.
set -uo pipefail

usage() {
  echo "usage: tools/abi.sh dump|check <abi-folder> <version> <arch> <library>..." >&2
  exit 2
}
[ $# -ge 5 ] || usage
mode=$1 root=$2 version=$3 arch=$4
shift 4
[[ $mode == dump || $mode == check ]] || usage
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "abi.sh: '$version' is no version M.m.p" >&2; exit 2; }
for tool in abidw abidiff ar readelf; do
  command -v "$tool" >/dev/null || { echo "abi.sh: $tool is not installed (Debian: abigail-tools, binutils)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# dump_name <library>: the name of its dump, without .abi.
dump_name() {
  local base
  base=$(basename "$1")
  case $base in
    lib*.a) base=${base#lib}; echo "${base%.a}" ;;
    *.so) echo "${base%.so}" ;;
    *) echo "abi.sh: $1: neither <name>.so nor lib<name>.a" >&2; return 1 ;;
  esac
}

# elf_of <library>: the ELF file abidw reads, the archive's one object for an
# archive (copied out under $work).
elf_of() {
  local lib=$1 members dir
  [ -f "$lib" ] || { echo "abi.sh: $lib: no such file" >&2; return 1; }
  if [[ $lib == *.a ]]; then
    mapfile -t members < <(ar t "$lib")
    if [ ${#members[@]} -ne 1 ]; then
      echo "abi.sh: $lib holds ${#members[@]} objects; only an archive of one object is read" >&2
      return 1
    fi
    dir=$work/$(dump_name "$lib")
    mkdir -p "$dir"
    lib=$(realpath "$lib")
    (cd "$dir" && ar x "$lib") || { echo "abi.sh: cannot unpack $lib" >&2; return 1; }
    lib=$dir/${members[0]}
  fi
  # grep reads it all: with pipefail, a grep that stops at the first match
  # would fail the pipe whenever readelf is still writing (SIGPIPE).
  if ! readelf -S "$lib" | grep ' \.debug_info ' >/dev/null; then
    echo "abi.sh: $lib has no debug information (build RelWithDebInfo or Debug)" >&2
    return 1
  fi
  echo "$lib"
}

# No path of the machine in a dump: the corpus path is left out and the
# compilation folders are those -ffile-prefix-map made relative.
abidw_flags=(--no-corpus-path --no-comp-dir-path)

if [ "$mode" = dump ]; then
  out=$root/$version/$arch
  mkdir -p "$out" || exit 1
  for lib in "$@"; do
    name=$(dump_name "$lib") && elf=$(elf_of "$lib") || exit 1
    abidw "${abidw_flags[@]}" --out-file "$out/$name.abi" "$elf" || { echo "abi.sh: abidw failed on $lib" >&2; exit 1; }
    echo "abi.sh: $out/$name.abi"
  done
  exit 0
fi

# The newest release with dumps, and what the version may change against it.
release=$(find "$root" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' 2>/dev/null |
          grep -E '^[0-9]+\.[0-9]+\.[0-9]+$' | sort -V | tail -n 1)
if [ -z "$release" ]; then
  echo "abi.sh: no release's dumps under $root" >&2
  exit 1
fi
base=$root/$release/$arch
if [ ! -d "$base" ]; then
  echo "abi.sh: release $release has no $arch dumps ($base): make them with tools/abi.sh dump" >&2
  exit 1
fi
IFS=. read -r major minor _ <<<"$version"
IFS=. read -r rmajor rminor _ <<<"$release"
if [ "$(printf '%s\n%s\n' "$release" "$version" | sort -V | head -n 1)" != "$release" ]; then
  echo "FAIL version $version is lower than the last release's, $release"
  exit 1
elif [ "$major" -gt "$rmajor" ]; then
  allowed=any
elif [ "$minor" -gt "$rminor" ]; then
  allowed=additions
else
  allowed=none
fi
echo "version $version against release $release ($arch): $allowed allowed"

failures=0
declare -A checked=()
for lib in "$@"; do
  name=$(dump_name "$lib") && elf=$(elf_of "$lib") || exit 1
  checked[$name]=1
  if [ ! -f "$base/$name.abi" ]; then
    if [ "$allowed" = none ]; then
      echo "FAIL $name: a library release $release does not have"
      failures=$((failures + 1))
    else
      echo "ok   $name: new since $release"
    fi
    continue
  fi
  flags=()
  [ "$allowed" = additions ] && flags=(--no-added-syms)
  report=$(abidiff "${flags[@]}" "$base/$name.abi" "$elf" 2>&1)
  rc=$?
  if ((rc & 3)); then
    echo "FAIL $name: abidiff failed (exit code $rc)"
    echo "$report"
    failures=$((failures + 1))
  elif ((rc == 0)); then
    echo "ok   $name"
  elif [ "$allowed" = any ]; then
    echo "ok   $name: changed, as major version $major may (abidiff exit code $rc)"
    echo "$report"
  else
    kind="a change"
    ((rc & 8)) && kind="an incompatible change"
    echo "FAIL $name: $kind that version $version does not allow (abidiff exit code $rc)"
    echo "$report"
    failures=$((failures + 1))
  fi
done
# A library the release had and this build lacks is gone from the interface.
for dump in "$base"/*.abi; do
  [ -f "$dump" ] || continue
  name=$(basename "$dump" .abi)
  [ -n "${checked[$name]:-}" ] && continue
  if [ "$allowed" = any ]; then
    echo "ok   $name: gone since $release, as major version $major may"
  else
    echo "FAIL $name: release $release has it, this build does not"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
