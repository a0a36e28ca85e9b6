// elf_exports.h - the functions a shared library defines, read from its file.
//
// The checker reads the symbol tables itself rather than asking the system
// loader: a name the loader cannot bind (a decorated or C++ name) is exactly
// what it has to show. It reads the ELF header first and then only the
// tables it needs, each checked to lie inside the file, so a file of any
// size is answered at once.
#pragma once

#include <string>
#include <vector>

// The functions of a library: those it exports (defined, global or weak,
// default visibility, from the dynamic symbol table) and, where the file
// still has its full symbol table, the other functions it defines (hidden
// or local: what an export list left out), each list sorted.
// `unbound` holds the exported names a lookup through the library's own
// hash table (named in `lookup`) does not find, as a host's dlsym would not.
struct ElfFunctions {
    std::vector<std::string> exported;
    std::vector<std::string> hidden;
    std::vector<std::string> unbound;
    std::string lookup;
};

// Reads the functions of `path`. False with a reason in `error` when the
// file is no ELF shared library this build can read (the loader's reason
// where its check refuses the file: "truncated: segment 1 ends at ...").
bool elf_read_functions(const std::string &path, ElfFunctions &out, std::string &error);
