# damaged_files.sh - the table of damaged plug-in files, made from an intact
# library. Sourced by the tests that give each file to the loader, the arena
# and plugin-check: every one of them must refuse it with the same reason.
#
#   damaged_files <intact .so or .dll> <folder>
#
# writes one file per case into <folder> and the table <folder>/table, a line
# per case: the file's name, a tab, and the reason as an extended regular
# expression (the loader's words after "<path>: ").

#----------------------------------------------------------------------------
# Helpers
#----------------------------------------------------------------------------

# n with its thousands grouped by commas, as the loader writes sizes.
grouped() {
  local n=$1 out=""
  while [ ${#n} -gt 3 ]; do
    out=",${n: -3}$out"
    n=${n:0:${#n}-3}
  done
  echo "$n$out"
}

# The little-endian unsigned number of `bytes` bytes at `offset` of a file.
u_at() { od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '; }

# Writes byte values (decimal) over a file from `offset` on.
put_bytes() {
  local file=$1 offset=$2
  shift 2
  local b
  for b in "$@"; do
    printf "\\x$(printf %02x "$b")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
    offset=$((offset + 1))
  done
}

damaged_row() { printf '%s\t%s\n' "$1" "$2" >>"$table"; }

#----------------------------------------------------------------------------
# The cases every library format shares
#----------------------------------------------------------------------------
damaged_common() { # <library> <folder> <extension> <bytes the loader reads> <what a cut names: a regex>
  local lib=$1 dir=$2 ext=$3 mapped=$4 cut=$5 n
  : >"$dir/empty.$ext"
  damaged_row "empty.$ext" "an empty file"
  # Cut short: the first 600 or 6,000 bytes, or half of what the loader maps.
  for n in 600 6000 $((mapped / 2)); do
    head -c "$n" "$lib" >"$dir/first-$n.$ext"
    damaged_row "first-$n.$ext" "truncated: $cut at byte [0-9,]+ of a $(grouped "$n")-byte file"
  done
}

#----------------------------------------------------------------------------
# ELF (Linux)
#----------------------------------------------------------------------------
damaged_elf() { # <library> <folder>
  local lib=$1 dir=$2 class ehdr phoff phent phnum own other machine i at end mapped=0 w
  class=$(u_at "$lib" 4 1)
  if [ "$class" = 2 ]; then
    ehdr=64 phoff=$(u_at "$lib" 32 8) phent=$(u_at "$lib" 54 2) phnum=$(u_at "$lib" 56 2) own=64-bit other=32-bit
    machine=x86-64 w=8
  else
    ehdr=52 phoff=$(u_at "$lib" 28 4) phent=$(u_at "$lib" 42 2) phnum=$(u_at "$lib" 44 2) own=32-bit other=64-bit
    machine="x86 \(i386\)" w=4
  fi
  # The end of the last load segment: past it lie only the sections no
  # loader reads (symbols, debug information), so a cut there still loads.
  for ((i = 0; i < phnum; ++i)); do
    at=$((phoff + i * phent))
    [ "$(u_at "$lib" $at 4)" = 1 ] || continue
    end=$(($(u_at "$lib" $((at + w)) $w) + $(u_at "$lib" $((at + 4 * w)) $w)))
    [ $end -gt $mapped ] && mapped=$end
  done
  damaged_common "$lib" "$dir" so $mapped "segment [0-9]+ ends"

  echo "a text file in a plug-in's place" >"$dir/text.so"
  damaged_row text.so "not an ELF file"
  # Sparse: a gigabyte of zeros takes no room, and must take no time either.
  truncate -s 1G "$dir/zeros-1G.so"
  damaged_row zeros-1G.so "not an ELF file"
  head -c 40 "$lib" >"$dir/header-40.so"
  damaged_row header-40.so "truncated: the ELF header needs $ehdr bytes, the file has 40"
  local headers_end=$((phoff + phent * phnum))
  head -c $((headers_end - 1)) "$lib" >"$dir/headers-cut.so"
  damaged_row headers-cut.so \
    "truncated: the program headers end at byte $(grouped $headers_end) of a $(grouped $((headers_end - 1)))-byte file"

  # One header field wrong each: the class, the machine, no dynamic section.
  cp "$lib" "$dir/other-class.so"
  put_bytes "$dir/other-class.so" 4 $((3 - class))
  damaged_row other-class.so "a $other library; this process is $own"
  cp "$lib" "$dir/other-machine.so"
  put_bytes "$dir/other-machine.so" 18 183 0
  damaged_row other-machine.so "built for AArch64 \\(ELF machine 183\\); this process is $machine"
  cp "$lib" "$dir/no-dynamic.so"
  for ((i = 0; i < phnum; ++i)); do
    [ "$(u_at "$lib" $((phoff + i * phent)) 4)" = 2 ] && put_bytes "$dir/no-dynamic.so" $((phoff + i * phent)) 0 0 0 0
  done
  damaged_row no-dynamic.so "no dynamic section: not a shared library"
}

#----------------------------------------------------------------------------
# PE (Windows)
#----------------------------------------------------------------------------
damaged_pe() { # <library> <folder>
  local lib=$1 dir=$2 pe sections headers_end
  pe=$(u_at "$lib" 60 4)
  sections=$(u_at "$lib" $((pe + 6)) 2)
  headers_end=$((pe + 24 + $(u_at "$lib" $((pe + 20)) 2) + 40 * sections))
  # Where a cut falls: in the section headers, or in a section's data.
  # A DLL's sections are all mapped, its debug information too.
  damaged_common "$lib" "$dir" dll "$(stat -c %s "$lib")" "(the section headers end|section [0-9]+( \([^)]+\))? ends)"
  head -c $((headers_end - 1)) "$lib" >"$dir/headers-cut.dll"
  damaged_row headers-cut.dll \
    "truncated: the section headers end at byte $(grouped $headers_end) of a $(grouped $((headers_end - 1)))-byte file"
  echo "a text file in a plug-in's place" >"$dir/text.dll"
  damaged_row text.dll "not a DLL \(no MZ header\)"
}

damaged_files() { # <library> <folder>
  local lib=$1 dir=$2
  mkdir -p "$dir"
  table=$dir/table
  : >"$table"
  case $lib in
  *.dll) damaged_pe "$lib" "$dir" ;;
  *) damaged_elf "$lib" "$dir" ;;
  esac
}
