#!/usr/bin/env bash
# The export and import tables of the five DLLs (objdump -p):
#   check_dll_tables.sh <objdump> <plug-in folder>
# Each exports exactly its functions, undecorated, and imports system DLLs
# only (libgcc and libstdc++ are linked in).
set -euo pipefail
objdump=$1
dir=$2
ship="clear_lib dr_fig_lib in_fig_lib on_cdh_lib reset_lib rs_inv_lib"
weapon="cd_wep_tst clear_lib dr_fig_lib get_wpcol reset_lib rs_inv_lib wp_add_new"
allowed=" GLU32.DLL KERNEL32.DLL MSVCRT.DLL OPENGL32.DLL USER32.DLL "
failed=0
for pair in Zarvik:ship Tormak:weapon Quenral:weapon Velstra:weapon Drusk:weapon; do
  name=${pair%:*}
  kind=${pair#*:}
  expected=${!kind}
  dll=$dir/$name.dll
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
