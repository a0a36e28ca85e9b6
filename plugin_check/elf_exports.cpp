// elf_exports.cpp - reads the dynamic symbol table of a 32- or 64-bit ELF file.
#include "elf_exports.h"

#include <elf.h> // the file's structures

#include <algorithm> // sort
#include <cstring> // memcpy of the structures
#include <fstream> // the whole file
#include <iterator> // istreambuf_iterator

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// A structure of `file` at `offset`, false when the file is too short.
template <typename T> static bool read_at(const std::string &file, uint64_t offset, T &out)
{
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

template <typename Ehdr, typename Shdr, typename Sym>
static bool read_symbols(const std::string &file, std::vector<std::string> &names, std::string &error)
{
    Ehdr header;
    if (!read_at(file, 0, header)) return error = "truncated ELF header", false;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr section;
        if (!read_at(file, header.e_shoff + uint64_t(i) * header.e_shentsize, section)) break;
        if (section.sh_type != SHT_DYNSYM || section.sh_entsize == 0) continue;
        Shdr strings;
        if (!read_at(file, header.e_shoff + uint64_t(section.sh_link) * header.e_shentsize, strings))
            return error = "truncated string table header", false;
        for (uint64_t k = 1; k < section.sh_size / section.sh_entsize; ++k) {
            Sym sym;
            if (!read_at(file, section.sh_offset + k * section.sh_entsize, sym)) break;
            const unsigned bind = ELF32_ST_BIND(sym.st_info), type = ELF32_ST_TYPE(sym.st_info);
            const bool visible = (bind == STB_GLOBAL || bind == STB_WEAK) &&
                                 ELF32_ST_VISIBILITY(sym.st_other) == STV_DEFAULT;
            if (!visible || type != STT_FUNC || sym.st_shndx == SHN_UNDEF) continue;
            const uint64_t at = strings.sh_offset + sym.st_name;
            if (at >= file.size()) continue;
            names.emplace_back(file.c_str() + at, strnlen(file.c_str() + at, file.size() - at));
        }
        std::sort(names.begin(), names.end());
        return true;
    }
    error = "no dynamic symbol table";
    return false;
}

bool elf_exported_functions(const std::string &path, std::vector<std::string> &names, std::string &error)
{
    names.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot be read", false;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        return error = "not an ELF file", false;
    if (file[EI_CLASS] == ELFCLASS64) return read_symbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, names, error);
    if (file[EI_CLASS] == ELFCLASS32) return read_symbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, names, error);
    return error = "unknown ELF class", false;
}
