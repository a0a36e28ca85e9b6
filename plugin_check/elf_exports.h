// elf_exports.h - the functions a shared library exports, read from its file.
//
// The checker reads the dynamic symbol table itself rather than asking the
// system loader: a name the loader cannot bind (a decorated or C++ name) is
// exactly what it has to show.
#pragma once

#include <string>
#include <vector>

// Names of the functions `path` exports (defined, global or weak, default
// visibility), sorted. False with a reason in `error` when the file is no
// ELF shared library this build can read.
bool elf_exported_functions(const std::string &path, std::vector<std::string> &names, std::string &error);
