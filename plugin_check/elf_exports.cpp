// elf_exports.cpp - reads the symbol tables of a 32- or 64-bit ELF file, a
// piece at a time: the header, the section headers, and the symbol and
// string tables, each checked to lie inside the file before it is read.
#include "elf_exports.h"
#include "host_text.h" // grouped_thousands: sizes in the reasons

#include "plugin_loader.h" // plugin_check_file: the loader's view of the file first

#include <elf.h>      // the file's structures
#include <fcntl.h>    // open
#include <sys/stat.h> // fstat: the file's size
#include <unistd.h>   // pread, close

#include <algorithm>   // sort
#include <type_traits> // the program headers of a class
#include <cstdint>     // offsets
#include <cstring>     // strnlen

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------

// No plug-in's symbol or string table comes near this.
static constexpr uint64_t kLargestTable = uint64_t(64) << 20;

//----------------------------------------------------------------------------
// The file
//----------------------------------------------------------------------------
struct File {
    int fd = -1;
    uint64_t size = 0;
    ~File()
    {
        if (fd >= 0) close(fd);
    }
};


// Whether `bytes` bytes from `offset` lie inside the file; else the reason,
// naming `part` (plural: "the section headers").
static bool inside(const File &f, uint64_t offset, uint64_t bytes, const std::string &part, std::string &error)
{
    if (offset <= f.size && bytes <= f.size - offset) return true;
    error = "truncated: " + part + " end at byte " +
            (offset + bytes < offset ? std::string("past 2^64") : grouped_thousands(offset + bytes)) + " of a " +
            grouped_thousands(f.size) + "-byte file";
    return false;
}

static bool read_at(const File &f, uint64_t offset, void *out, size_t bytes)
{
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = pread(f.fd, static_cast<char *>(out) + done, bytes - done, off_t(offset + done));
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

// A whole table of `bytes` bytes at `offset`, checked against the file
// and the bound first.
static bool read_table(const File &f, uint64_t offset, uint64_t bytes, const std::string &part, std::string &out,
                       std::string &error)
{
    if (!inside(f, offset, bytes, part, error)) return false;
    if (bytes > kLargestTable)
        return error = part + " take " + grouped_thousands(bytes) + " bytes: no plug-in has as many", false;
    out.resize(size_t(bytes));
    if (!read_at(f, offset, out.data(), out.size())) return error = "cannot be read", false;
    return true;
}

//----------------------------------------------------------------------------
// Symbol tables
//----------------------------------------------------------------------------
template <typename Shdr, typename Sym> struct Reader {
    const File &f;
    std::vector<Shdr> sections;

    // The functions of the symbol table in section `s` (its strings in the
    // section it links to): `exported` takes the visible ones, `hidden` the
    // others when given.
    bool functions(const Shdr &s, std::vector<std::string> &exported, std::vector<std::string> *hidden,
                   std::string &error)
    {
        if (s.sh_entsize != sizeof(Sym)) return error = "a symbol table of unknown entries", false;
        if (s.sh_link >= sections.size()) return error = "a symbol table without its strings", false;
        const Shdr &str = sections[s.sh_link];
        const bool dynamic = s.sh_type == SHT_DYNSYM;
        std::string syms, strings;
        if (!read_table(f, s.sh_offset, s.sh_size, dynamic ? "the dynamic symbols" : "the symbols", syms, error) ||
            !read_table(f, str.sh_offset, str.sh_size, dynamic ? "the dynamic symbol names" : "the symbol names",
                        strings, error))
            return false;
        for (size_t at = sizeof(Sym); at + sizeof(Sym) <= syms.size(); at += sizeof(Sym)) {
            Sym sym;
            std::memcpy(&sym, syms.data() + at, sizeof sym);
            const unsigned bind = ELF32_ST_BIND(sym.st_info), type = ELF32_ST_TYPE(sym.st_info);
            if (type != STT_FUNC || sym.st_shndx == SHN_UNDEF || sym.st_name >= strings.size()) continue;
            const bool visible =
                (bind == STB_GLOBAL || bind == STB_WEAK) && ELF32_ST_VISIBILITY(sym.st_other) == STV_DEFAULT;
            const char *name = strings.data() + sym.st_name;
            std::string text(name, strnlen(name, strings.size() - sym.st_name));
            if (dynamic ? visible : !visible) (dynamic ? exported : *hidden).push_back(text);
        }
        return true;
    }
};

//----------------------------------------------------------------------------
// The lookup a host's dlsym makes
//----------------------------------------------------------------------------

// The dynamic segment's tables, found as the system loader finds them: by
// the addresses of the dynamic section, through the load segments.
template <typename Ehdr, typename Phdr, typename Dyn, typename Sym> struct Binder {
    using Addr = decltype(Phdr{}.p_vaddr);
    const File &f;
    std::vector<Phdr> loads;
    uint64_t gnu_hash = 0, sysv_hash = 0, symtab = 0, strtab = 0, strsz = 0; // file offsets, 0: none

    // The file offset of address `va`, or 0 where no load segment holds it.
    uint64_t offset_of(uint64_t va) const
    {
        for (const Phdr &p : loads)
            if (va >= p.p_vaddr && va - p.p_vaddr < p.p_filesz) return p.p_offset + (va - p.p_vaddr);
        return 0;
    }

    template <typename T> bool at(uint64_t offset, T &out) const
    {
        std::string unused;
        return offset && inside(f, offset, sizeof(T), "", unused) && read_at(f, offset, &out, sizeof(T));
    }

    bool read(const Ehdr &h)
    {
        if (h.e_phentsize != sizeof(Phdr)) return false;
        std::vector<Phdr> headers(h.e_phnum);
        std::string unused;
        if (!inside(f, h.e_phoff, uint64_t(h.e_phnum) * sizeof(Phdr), "", unused) ||
            !read_at(f, h.e_phoff, headers.data(), headers.size() * sizeof(Phdr)))
            return false;
        const Phdr *dynamic = nullptr;
        for (const Phdr &p : headers) {
            if (p.p_type == PT_LOAD) loads.push_back(p);
            if (p.p_type == PT_DYNAMIC) dynamic = &p;
        }
        if (!dynamic) return false;
        for (uint64_t k = 0; (k + 1) * sizeof(Dyn) <= dynamic->p_filesz; ++k) {
            Dyn d;
            if (!at(dynamic->p_offset + k * sizeof(Dyn), d) || d.d_tag == DT_NULL) break;
            const uint64_t v = uint64_t(d.d_un.d_val);
            if (d.d_tag == DT_GNU_HASH) gnu_hash = offset_of(v);
            if (d.d_tag == DT_HASH) sysv_hash = offset_of(v);
            if (d.d_tag == DT_SYMTAB) symtab = offset_of(v);
            if (d.d_tag == DT_STRTAB) strtab = offset_of(v);
            if (d.d_tag == DT_STRSZ) strsz = v;
        }
        return true;
    }

    // Whether dynamic symbol `index` is a defined, visible `name`.
    bool matches(uint32_t index, const std::string &name) const
    {
        Sym sym;
        if (!at(symtab + uint64_t(index) * sizeof(Sym), sym) || sym.st_shndx == SHN_UNDEF) return false;
        const unsigned bind = ELF32_ST_BIND(sym.st_info);
        if (bind != STB_GLOBAL && bind != STB_WEAK) return false;
        if (sym.st_name + name.size() >= strsz) return false;
        std::string text(name.size() + 1, '\0');
        std::string unused;
        return inside(f, strtab + sym.st_name, text.size(), "", unused) &&
               read_at(f, strtab + sym.st_name, text.data(), text.size()) && text.compare(0, name.size(), name) == 0 &&
               text.back() == '\0';
    }

    bool gnu_lookup(const std::string &name) const
    {
        uint32_t head[4]; // buckets, first hashed symbol, bloom words, bloom shift
        for (int i = 0; i < 4; ++i)
            if (!at(gnu_hash + 4 * uint64_t(i), head[i])) return false;
        const uint32_t buckets = head[0], first = head[1], words = head[2], shift = head[3];
        if (buckets == 0 || words == 0) return false;
        uint32_t h = 5381;
        for (const unsigned char c : name) h = h * 33 + c;
        const unsigned bits = sizeof(Addr) * 8;
        Addr word = 0;
        const uint64_t bloom = gnu_hash + 16;
        if (!at(bloom + sizeof(Addr) * ((h / bits) & (words - 1)), word)) return false;
        const Addr mask = (Addr(1) << (h % bits)) | (Addr(1) << ((h >> shift) % bits));
        if ((word & mask) != mask) return false;
        const uint64_t bucket_at = bloom + uint64_t(words) * sizeof(Addr);
        uint32_t index = 0;
        if (!at(bucket_at + 4 * uint64_t(h % buckets), index) || index < first) return false;
        const uint64_t chain_at = bucket_at + 4 * uint64_t(buckets);
        for (;; ++index) {
            uint32_t link = 0;
            if (!at(chain_at + 4 * uint64_t(index - first), link)) return false;
            if ((link | 1) == (h | 1) && matches(index, name)) return true;
            if (link & 1) return false;
        }
    }

    bool sysv_lookup(const std::string &name) const
    {
        uint32_t buckets = 0, chains = 0;
        if (!at(sysv_hash, buckets) || !at(sysv_hash + 4, chains) || buckets == 0) return false;
        uint32_t h = 0;
        for (const unsigned char c : name) {
            h = (h << 4) + c;
            const uint32_t g = h & 0xf0000000u;
            if (g) h ^= g >> 24;
            h &= ~g;
        }
        uint32_t index = 0;
        if (!at(sysv_hash + 8 + 4 * uint64_t(h % buckets), index)) return false;
        for (uint32_t steps = 0; index != 0 && index < chains && steps < chains; ++steps) {
            if (matches(index, name)) return true;
            if (!at(sysv_hash + 8 + 4 * (uint64_t(buckets) + index), index)) return false;
        }
        return false;
    }

    // Whether a lookup by `name` finds it, as the system loader looks: the
    // GNU hash table where there is one, else the SysV one.
    bool binds(const std::string &name) const
    {
        if (!symtab || !strtab) return false;
        if (gnu_hash) return gnu_lookup(name);
        return sysv_hash && sysv_lookup(name);
    }
};

template <typename Ehdr, typename Shdr, typename Sym>
static bool read_functions(const File &f, ElfFunctions &out, std::string &error)
{
    Ehdr h;
    if (!read_at(f, 0, &h, sizeof h)) return error = "cannot be read", false;
    if (h.e_shentsize != sizeof(Shdr) || h.e_shnum == 0) return error = "no section headers", false;
    if (!inside(f, h.e_shoff, uint64_t(h.e_shnum) * sizeof(Shdr), "the section headers", error)) return false;
    Reader<Shdr, Sym> r{f, std::vector<Shdr>(h.e_shnum)};
    if (!read_at(f, h.e_shoff, r.sections.data(), r.sections.size() * sizeof(Shdr)))
        return error = "cannot be read", false;
    bool dynsym = false;
    std::vector<std::string> none;
    for (const Shdr &s : r.sections) {
        if (s.sh_type == SHT_DYNSYM) {
            if (!r.functions(s, out.exported, nullptr, error)) return false;
            dynsym = true;
        } else if (s.sh_type == SHT_SYMTAB) {
            if (!r.functions(s, none, &out.hidden, error)) return false;
        }
    }
    if (!dynsym) return error = "no dynamic symbol table", false;
    using Phdr = std::conditional_t<sizeof(Sym) == sizeof(Elf64_Sym), Elf64_Phdr, Elf32_Phdr>;
    using Dyn = std::conditional_t<sizeof(Sym) == sizeof(Elf64_Sym), Elf64_Dyn, Elf32_Dyn>;
    Binder<Ehdr, Phdr, Dyn, Sym> binder{f, {}};
    const bool tables = binder.read(h);
    out.lookup = !tables            ? "no dynamic segment"
                 : binder.gnu_hash  ? "the GNU hash table"
                 : binder.sysv_hash ? "the SysV hash table"
                                    : "no hash table";
    for (const std::string &name : out.exported)
        if (!tables || !binder.binds(name)) out.unbound.push_back(name);
    std::sort(out.exported.begin(), out.exported.end());
    std::sort(out.hidden.begin(), out.hidden.end());
    return true;
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
bool elf_read_functions(const std::string &path, ElfFunctions &out, std::string &error)
{
    out = ElfFunctions{};
    // The loader's view first: what it refuses, a host cannot load.
    if (plugin_check_file(path.c_str()) != PLUGIN_LOADED) {
        const std::string message = plugin_loader_message(), head = path + ": ";
        error = message.rfind(head, 0) == 0 ? message.substr(head.size()) : message;
        return false;
    }
    File f;
    f.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (f.fd < 0 || fstat(f.fd, &st) != 0) return error = "cannot be read", false;
    f.size = uint64_t(st.st_size);
    unsigned char ident[EI_NIDENT] = {};
    if (!read_at(f, 0, ident, sizeof ident)) return error = "not an ELF file", false;
    if (ident[EI_CLASS] == ELFCLASS64) return read_functions<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(f, out, error);
    if (ident[EI_CLASS] == ELFCLASS32) return read_functions<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(f, out, error);
    return error = "unknown ELF class", false;
}
