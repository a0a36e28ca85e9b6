#!/usr/bin/env bash
# The export and import tables of the DLLs (objdump -p):
#   check_dll_tables.sh <objdump> <dll> <def> [<dll> <def> ...]
# Each DLL exports exactly the names of the .def it was linked with (for a
# ship or a weapon, written from its kind's list in contract/shiprec.h),
# undecorated, and imports system DLLs only (libgcc and libstdc++ are
# linked in).
set -euo pipefail
objdump=$1
shift
if [ $# -eq 0 ] || [ $(($# % 2)) -ne 0 ]; then
  echo "usage: check_dll_tables.sh <objdump> <dll> <def> [<dll> <def> ...]" >&2
  exit 2
fi
allowed=" GLU32.DLL KERNEL32.DLL MSVCRT.DLL OPENGL32.DLL USER32.DLL "
failed=0
while [ $# -gt 0 ]; do
  dll=$1
  def=$2
  shift 2
  name=$(basename "$dll" .dll)
  # The exported names: the first word of each line after EXPORTS.
  expected=$(sed -n '/^EXPORTS/,$ s/^[[:space:]]\+\([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' "$def" |
             sort | tr '\n' ' ' | sed 's/ $//')
  if [ -z "$expected" ]; then
    echo "FAIL $name: no exports in $def"
    failed=1
  fi
  table=$("$objdump" -p "$dll")
  # The name pointer table: "[   0] name" lines after "[Ordinal/Name Pointer] Table".
  exports=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            sed -n 's/^\s*\[ *[0-9]*\] \(.*\)$/\1/p' | sort | tr '\n' ' ' | sed 's/ $//')
  imports=$(printf '%s\n' "$table" | sed -n 's/^\s*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort -u)
  if [ "$exports" != "$expected" ]; then
    echo "FAIL $name exports: '$exports', expected '$expected'"
    failed=1
  fi
  for dll_name in $imports; do
    case "$allowed" in
      *" $dll_name "*) ;;
      *) echo "FAIL $name imports $dll_name"; failed=1 ;;
    esac
  done
  echo "$name: exports $exports; imports $(echo $imports)"
done
exit $failed
