#!/usr/bin/env bash
# plugin-check given the rogue weapons (rogue.cpp) and libraries no host can
# bind, a row each: the report must FAIL with the line the row gives (the
# check and why), and leave nothing behind: no process, no folder in its
# TMPDIR, no pipe held open after it ends.
#
# usage: check_rogue.sh <plugin-check> <folder of the rogue builds> <intact weapon> <scratch folder>
set -uo pipefail
checker=$1 rogues=$2 intact=$3 scratch=$4
here=$(dirname "$0")
# shellcheck source=damaged_files.sh
. "$here/damaged_files.sh" # u_at, put_bytes
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0

#----------------------------------------------------------------------------
# How each library is made
#----------------------------------------------------------------------------

# The file offset of the first section of type $2 in library $1, and the
# library's address width: "offset width".
section_at() {
  local lib=$1 type=$2 shoff shent shnum i at
  if [ "$(u_at "$lib" 4 1)" = 2 ]; then
    shoff=$(u_at "$lib" 40 8) shent=$(u_at "$lib" 58 2) shnum=$(u_at "$lib" 60 2)
    for ((i = 0; i < shnum; ++i)); do
      at=$((shoff + i * shent))
      [ "$(u_at "$lib" $((at + 4)) 4)" = "$type" ] && echo "$(u_at "$lib" $((at + 24)) 8) 8" && return
    done
  else
    shoff=$(u_at "$lib" 32 4) shent=$(u_at "$lib" 46 2) shnum=$(u_at "$lib" 48 2)
    for ((i = 0; i < shnum; ++i)); do
      at=$((shoff + i * shent))
      [ "$(u_at "$lib" $((at + 4)) 4)" = "$type" ] && echo "$(u_at "$lib" $((at + 16)) 4) 4" && return
    done
  fi
}
gnu_hash=$((0x6ffffff6)) sysv_hash=5

# zeros <file> <offset> <bytes>: zero bytes written over the file.
zeros() { dd if=/dev/zero of="$1" bs=1 seek="$2" count="$3" conv=notrunc status=none; }

# The intact weapon with a GNU hash table of no buckets (and an empty bloom
# filter, so a lookup stops before it would divide by the bucket count).
make_gnu_no_buckets() {
  local out=$1 at w words
  cp "$intact" "$out"
  read -r at w < <(section_at "$intact" $gnu_hash)
  words=$(u_at "$intact" $((at + 8)) 4)
  zeros "$out" "$at" 4
  zeros "$out" $((at + 16)) $((words * w))
}

# The intact weapon with every bucket of its GNU hash table empty.
make_gnu_empty_buckets() {
  local out=$1 at w words buckets
  cp "$intact" "$out"
  read -r at w < <(section_at "$intact" $gnu_hash)
  buckets=$(u_at "$intact" "$at" 4) words=$(u_at "$intact" $((at + 8)) 4)
  zeros "$out" $((at + 16 + words * w)) $((buckets * 4))
}

# The plain gun linked with only a SysV hash table, every bucket emptied.
make_sysv_empty_buckets() {
  local out=$1 lib=$rogues/sysv_hash/rogue_sysv_hash.so at w
  cp "$lib" "$out"
  read -r at w < <(section_at "$lib" $sysv_hash)
  zeros "$out" $((at + 8)) $(($(u_at "$lib" "$at" 4) * 4))
}

# The library of a row, in a folder of its own: made, or a rogue build.
library_of() {
  local name=$1 dir=$scratch/$1
  mkdir -p "$dir"
  if declare -F "make_$name" >/dev/null; then
    "make_$name" "$dir/$name.so"
    echo "$dir/$name.so"
  else
    echo "$rogues/$name/rogue_$name.so"
  fi
}

#----------------------------------------------------------------------------
# The table: a case, the report's FAIL (an extended regular expression
# matched against the whole report)
#----------------------------------------------------------------------------
site='rs_inv_lib call [0-9]+ \(frame 3\)'
table=(
  "fork|process +FAIL .*$site: started a process \(fork\)"
  "fork_exit|aborted +FAIL +the plug-in ended the host with exit code 0 during: $site.*processes +FAIL +1 process the plug-in started outlived the checks: the checker ended them"
  "close_stdio|process +FAIL .*$site: closed descriptor 0 \(standard input\).*$site: closed descriptor 1 \(standard output\)"
  "close_all|aborted +FAIL +the report stopped after the exports row without its end .*the first fault of the process: $site: closed descriptor 0"
  "chdir|process +FAIL .*$site: changed the working directory"
  "x87|process +FAIL .*$site: changed the x87 control word \(0x137F -> 0x107F\)"
  "mxcsr|process +FAIL .*$site: changed MXCSR \(0x1F80 -> 0x9F80\)"
  "sigsegv|process +FAIL .*$site: installed its own handler of signal 11 \(Segmentation fault\), over the host's crash report"
  "kept_address|record discipline +FAIL .*cd_wep_tst call [0-9]+ \(frame 5, ship 1\): wrote ship 0's record \(hull\), which the call was not given"
  "fired_byte|results +FAIL .*wp_add_new call [0-9]+ \(frame 1, ship 0\): returned 0x37; the result is a one-byte boolean, 0 or 1"
  "wpcol_junk|results +FAIL .*get_wpcol call [0-9]+ \(frame 1\): returned 926365495 \(0x37373737\) after 0"
  "write_far|killed by signal 11 .*\(16,777,216 bytes from the start of ship 0's record, in the inaccessible stretch around it\)"
  "empty_crash|aborted +FAIL +the host was killed by signal 11 \(Segmentation fault\) during: loading in an empty folder"
  "thread|process +FAIL +wp_add_new call [0-9]+ \(frame 1, ship 0\): left 1 thread of its own running after the call returned"
  "gnu_no_buckets|exports +FAIL +in the symbol table but not found through the GNU hash table: rs_inv_lib, dr_fig_lib, .*\(no host's dlsym can bind them\)"
  "gnu_empty_buckets|exports +FAIL +in the symbol table but not found through the GNU hash table: rs_inv_lib, "
  "sysv_empty_buckets|exports +FAIL +in the symbol table but not found through the SysV hash table: rs_inv_lib, "
)

# The processes that carry a row's tag in their environment: left behind.
tagged() {
  local env
  for env in /proc/[0-9]*/environ; do
    grep -qzx "ROGUE_ROW=$1" "$env" 2>/dev/null && basename "$(dirname "$env")"
  done
}

for entry in "${table[@]}"; do
  name=${entry%%|*} want=${entry#*|}
  lib=$(library_of "$name")
  tmp=$scratch/$name/tmp out=$scratch/$name/report
  mkdir -p "$tmp"
  # The pipe's reader ends only when every writer has: a process left
  # holding it shows as a reader still waiting.
  { ROGUE_ROW=$scratch/$name TMPDIR=$tmp timeout -k 1 30 "$checker" --timeout 2 "$lib" </dev/null 2>&1; \
    echo "exit status $?"; } | timeout 20 cat >"$out"
  held=${PIPESTATUS[1]}
  problems=()
  grep -qx "exit status 1" "$out" || problems+=("$(tail -n 1 "$out"), 1 expected")
  [ "$(grep -c "^verdict:" "$out")" = 1 ] && grep -qx "verdict: FAIL" "$out" || problems+=("not one verdict, FAIL")
  grep -Ezq -- "$want" "$out" || problems+=("no \"$want\"")
  [ "$held" = 124 ] && problems+=("the report's pipe was still held 20 s later")
  left=$(tagged "$scratch/$name")
  if [ -n "$left" ]; then
    problems+=("processes left: ${left//$'\n'/ }")
    # shellcheck disable=SC2086 # one id a word
    kill -KILL $left 2>/dev/null
  fi
  [ -z "$(ls -A "$tmp")" ] || problems+=("left in its TMPDIR: $(ls -A "$tmp")")
  if ((${#problems[@]})); then
    echo "FAIL $name: ${problems[*]}"
    sed 's/^/     /' "$out" | head -n 20
    failures=$((failures + 1))
  else
    echo "ok   $name: $(grep -m 1 -A 1 -E "^[a-z][a-z ]* +FAIL" "$out" | tr -s ' ' | paste -sd ' ')"
  fi
done

[ "$failures" = 0 ] && echo "plugin-check: every rogue library failed, named, and left nothing behind"
exit $((failures > 0))
