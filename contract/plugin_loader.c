/* plugin_loader.c - checks a plug-in file, opens it, checks its start-up,
 * binds exports.
 *
 * The file check reads only the headers the system loader reads to map a
 * library (ELF on Linux, PE on Windows), one field at a time, each checked
 * before the next is trusted; the first one that fails is the reason. */
#ifndef _WIN32
/* Any file's size, on i386 too. glibc's own switch:
 * NOLINTNEXTLINE(bugprone-reserved-identifier) */
#  define _FILE_OFFSET_BITS 64
#endif
#include "plugin_loader.h"

#include <stdarg.h> /* the reason's format */
#include <stdint.h> /* header fields, UINTPTR_MAX: this process's width */
#include <stdio.h>  /* snprintf for the failure message */
#include <string.h> /* memset, memcpy of a bound export, strchr, strcpy */

#ifdef _WIN32
#  include <windows.h> /* LoadLibrary, CreateFile, the PE header structures */
#  define LIB_OPEN(path) ((void *)LoadLibraryA(path))
#  define LIB_SYM(h, name) ((void *)GetProcAddress((HMODULE)(h), name))
#  define LIB_CLOSE(h) FreeLibrary((HMODULE)(h))
#else
#  include <dlfcn.h>    /* dlopen, dlsym, dlclose */
#  include <elf.h>      /* the ELF header structures */
#  include <fcntl.h>    /* open */
#  include <sys/stat.h> /* fstat: the file's size and type */
#  include <unistd.h>   /* pread, close */
/* RTLD_LOCAL: plug-ins share nothing, their same-named exports must not
 * bind to each other. */
#  define LIB_OPEN(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#  define LIB_SYM(h, name) dlsym(h, name)
#  define LIB_CLOSE(h) dlclose(h)
#endif

/*----------------------------------------------------------------------------
 * Module state
 *--------------------------------------------------------------------------*/
static char loader_message[512];

/*----------------------------------------------------------------------------
 * Messages
 *--------------------------------------------------------------------------*/
static void set_message(const char *what, const char *path)
{
    snprintf(loader_message, sizeof loader_message, "%s: %s", path, what);
}

/* The reason a file check failed; 0, so a check can return it. */
__attribute__((format(printf, 3, 4))) static int fail(char *reason, size_t size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vsnprintf(reason, size, fmt, args);
    va_end(args);
    return 0;
}

/* `n` with its thousands grouped by commas ("14,336"), in `out`. */
static const char *grouped(uint64_t n, char out[32])
{
    char digits[24];
    const int len = snprintf(digits, sizeof digits, "%llu", (unsigned long long)n);
    int o = 0;
    for (int i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0) out[o++] = ',';
        out[o++] = digits[i];
    }
    out[o] = '\0';
    return out;
}

/* The reason for a part of the file from `offset`, `bytes` long, that does
 * not end inside a file of `size` bytes ("segment 2 ends", "the program
 * headers end": `part` with its verb); 1 when it does. */
static int inside(uint64_t offset, uint64_t bytes, uint64_t size, const char *part, char *reason, size_t n)
{
    if (offset <= size && bytes <= size - offset) return 1;
    char end[32], total[32];
    if (offset + bytes < offset) /* wraps: no file is that long */
        return fail(reason, n, "truncated: %s past byte 2^64, the file has %s bytes", part, grouped(size, total));
    return fail(reason, n, "truncated: %s at byte %s of a %s-byte file", part, grouped(offset + bytes, end),
                grouped(size, total));
}

/*----------------------------------------------------------------------------
 * The file, read a piece at a time
 *--------------------------------------------------------------------------*/
typedef struct LibFile {
#ifdef _WIN32
    HANDLE handle;
#else
    int fd;
#endif
    uint64_t size;
} LibFile;

/* A path the system loader takes as it is, not looked up in its search path. */
static int names_a_folder(const char *path)
{
#ifdef _WIN32
    return strchr(path, '\\') || strchr(path, '/') || strchr(path, ':');
#else
    return strchr(path, '/') != NULL;
#endif
}

/* Opens the file for reading; 0 when it cannot be opened (the system
 * loader says why), -1 with the reason when it is no regular file. */
static int file_open(const char *path, LibFile *f, char *reason, size_t n)
{
#ifdef _WIN32
    f->handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f->handle == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size;
    if (GetFileType(f->handle) != FILE_TYPE_DISK || !GetFileSizeEx(f->handle, &size)) {
        CloseHandle(f->handle);
        fail(reason, n, "not a regular file");
        return -1;
    }
    f->size = (uint64_t)size.QuadPart;
#else
    /* O_NONBLOCK: a named pipe in the plug-in's place must not stop the host. */
    f->fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f->fd < 0) return 0;
    struct stat st;
    memset(&st, 0, sizeof st);
    if (fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(f->fd);
        fail(reason, n, "%s", S_ISDIR(st.st_mode) ? "a folder, not a library file" : "not a regular file");
        return -1;
    }
    f->size = (uint64_t)st.st_size;
#endif
    return 1;
}

static void file_close(LibFile *f)
{
#ifdef _WIN32
    CloseHandle(f->handle);
#else
    close(f->fd);
#endif
}

/* Reads `bytes` bytes at `offset`; 1 when all of them were read. */
static int file_read(const LibFile *f, uint64_t offset, void *out, size_t bytes)
{
#ifdef _WIN32
    OVERLAPPED at;
    memset(&at, 0, sizeof at);
    at.Offset = (DWORD)offset;
    at.OffsetHigh = (DWORD)(offset >> 32);
    DWORD got = 0;
    return ReadFile(f->handle, out, (DWORD)bytes, &got, &at) && got == bytes;
#else
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = pread(f->fd, (char *)out + done, bytes - done, (off_t)(offset + done));
        if (got <= 0) return 0;
        done += (size_t)got;
    }
    return 1;
#endif
}

/*----------------------------------------------------------------------------
 * ELF: what the system loader reads of a shared library
 *--------------------------------------------------------------------------*/
#ifndef _WIN32
#  if UINTPTR_MAX > 0xFFFFFFFFu
typedef Elf64_Ehdr Ehdr;
typedef Elf64_Phdr Phdr;
#    define OWN_CLASS ELFCLASS64
#  else
typedef Elf32_Ehdr Ehdr;
typedef Elf32_Phdr Phdr;
#    define OWN_CLASS ELFCLASS32
#  endif
#  if defined(__x86_64__)
#    define OWN_MACHINE EM_X86_64
#  elif defined(__i386__)
#    define OWN_MACHINE EM_386
#  elif defined(__aarch64__)
#    define OWN_MACHINE EM_AARCH64
#  elif defined(__arm__)
#    define OWN_MACHINE EM_ARM
#  endif

/* A machine's name, for the few a plug-in is likely to be built for. */
static const char *machine_name(unsigned machine)
{
    static const struct {
        unsigned machine;
        const char *name;
    } names[] = {
        {EM_386, "x86 (i386)"}, {EM_X86_64, "x86-64"}, {EM_ARM, "ARM"}, {EM_AARCH64, "AArch64"}, {243, "RISC-V"}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (names[i].machine == machine) return names[i].name;
    return "another machine";
}

/* 1 when the system loader can map the shared library in `f` for this
 * process; 0 with the reason. */
static int elf_loadable(const LibFile *f, char *reason, size_t n)
{
    static const unsigned char magic[SELFMAG] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3};
    char a[32], b[32];
    if (f->size == 0) return fail(reason, n, "an empty file");
    Ehdr h;
    memset(&h, 0, sizeof h);
    const size_t head = f->size < sizeof h ? (size_t)f->size : sizeof h;
    if (!file_read(f, 0, &h, head)) return fail(reason, n, "cannot be read");
    if (memcmp(h.e_ident, magic, head < SELFMAG ? head : SELFMAG) != 0) return fail(reason, n, "not an ELF file");
    if (head < sizeof h)
        return fail(reason, n, "truncated: the ELF header needs %s bytes, the file has %s", grouped(sizeof h, a),
                    grouped(f->size, b));
    if (h.e_ident[EI_CLASS] != OWN_CLASS) {
        if (h.e_ident[EI_CLASS] != ELFCLASS32 && h.e_ident[EI_CLASS] != ELFCLASS64)
            return fail(reason, n, "unknown ELF class %u", h.e_ident[EI_CLASS]);
        const char *own = OWN_CLASS == ELFCLASS32 ? "32-bit" : "64-bit";
        return fail(reason, n, "a %s library; this process is %s",
                    h.e_ident[EI_CLASS] == ELFCLASS32 ? "32-bit" : "64-bit", own);
    }
    if (h.e_ident[EI_DATA] != ELFDATA2LSB)
        return fail(reason, n, "not little-endian (ELF data encoding %u)", h.e_ident[EI_DATA]);
    if (h.e_ident[EI_VERSION] != EV_CURRENT || h.e_version != EV_CURRENT)
        return fail(reason, n, "ELF version %u, not %u", (unsigned)h.e_version, EV_CURRENT);
    if (h.e_type != ET_DYN)
        return fail(reason, n, "%s, not a shared library",
                    h.e_type == ET_EXEC  ? "a program"
                    : h.e_type == ET_REL ? "an object file"
                                         : "an ELF file of another type");
#  ifdef OWN_MACHINE
    if (h.e_machine != OWN_MACHINE)
        return fail(reason, n, "built for %s (ELF machine %u); this process is %s", machine_name(h.e_machine),
                    h.e_machine, machine_name(OWN_MACHINE));
#  endif
    if (h.e_phentsize != sizeof(Phdr))
        return fail(reason, n, "program headers of %u bytes, not %u", h.e_phentsize, (unsigned)sizeof(Phdr));
    if (h.e_phnum == 0 || h.e_phnum == PN_XNUM) return fail(reason, n, "no program headers a loader can read");
    if (!inside(h.e_phoff, (uint64_t)h.e_phnum * sizeof(Phdr), f->size, "the program headers end", reason, n)) return 0;
    int loads = 0, dynamic = 0;
    for (unsigned i = 0; i < h.e_phnum; ++i) {
        Phdr p;
        if (!file_read(f, h.e_phoff + (uint64_t)i * sizeof p, &p, sizeof p)) return fail(reason, n, "cannot be read");
        if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC) continue;
        char part[32] = "the dynamic section ends";
        if (p.p_type == PT_LOAD) snprintf(part, sizeof part, "segment %u ends", i);
        if (!inside(p.p_offset, p.p_filesz, f->size, part, reason, n)) return 0;
        loads += p.p_type == PT_LOAD;
        dynamic += p.p_type == PT_DYNAMIC;
    }
    if (!loads) return fail(reason, n, "no loadable segment");
    if (!dynamic) return fail(reason, n, "no dynamic section: not a shared library");
    return 1;
}
#endif

/*----------------------------------------------------------------------------
 * PE: what the Windows loader reads of a DLL
 *--------------------------------------------------------------------------*/
#ifdef _WIN32
#  ifdef _WIN64
#    define OWN_MACHINE IMAGE_FILE_MACHINE_AMD64
#    define OWN_OPTIONAL_MAGIC IMAGE_NT_OPTIONAL_HDR64_MAGIC
#  else
#    define OWN_MACHINE IMAGE_FILE_MACHINE_I386
#    define OWN_OPTIONAL_MAGIC IMAGE_NT_OPTIONAL_HDR32_MAGIC
#  endif

static const char *machine_name(unsigned machine)
{
    return machine == IMAGE_FILE_MACHINE_I386    ? "x86 (32-bit)"
           : machine == IMAGE_FILE_MACHINE_AMD64 ? "x64"
           : machine == 0xAA64                   ? "ARM64"
                                                 : "another machine";
}

/* 1 when the Windows loader can map the DLL in `f` for this process; 0
 * with the reason. */
static int pe_loadable(const LibFile *f, char *reason, size_t n)
{
    char a[32], b[32];
    if (f->size == 0) return fail(reason, n, "an empty file");
    IMAGE_DOS_HEADER dos;
    memset(&dos, 0, sizeof dos);
    const size_t head = f->size < sizeof dos ? (size_t)f->size : sizeof dos;
    if (!file_read(f, 0, &dos, head)) return fail(reason, n, "cannot be read");
    if (head < 2 || dos.e_magic != IMAGE_DOS_SIGNATURE) return fail(reason, n, "not a DLL (no MZ header)");
    if (head < sizeof dos)
        return fail(reason, n, "truncated: the DOS header needs %s bytes, the file has %s", grouped(sizeof dos, a),
                    grouped(f->size, b));
    const uint64_t pe = (uint32_t)dos.e_lfanew;
    if (!inside(pe, 4 + sizeof(IMAGE_FILE_HEADER), f->size, "the PE header ends", reason, n)) return 0;
    DWORD signature = 0;
    IMAGE_FILE_HEADER file;
    if (!file_read(f, pe, &signature, sizeof signature) || !file_read(f, pe + 4, &file, sizeof file))
        return fail(reason, n, "cannot be read");
    if (signature != IMAGE_NT_SIGNATURE) return fail(reason, n, "not a DLL (no PE header at byte %s)", grouped(pe, a));
    if (file.Machine != OWN_MACHINE)
        return fail(reason, n, "built for %s (machine 0x%04X); this process is %s", machine_name(file.Machine),
                    file.Machine, machine_name(OWN_MACHINE));
    if (!(file.Characteristics & IMAGE_FILE_DLL)) return fail(reason, n, "a program, not a DLL");
    const uint64_t optional = pe + 4 + sizeof file;
    WORD optional_magic = 0;
    if (file.SizeOfOptionalHeader < sizeof optional_magic) return fail(reason, n, "no optional header");
    if (!inside(optional, file.SizeOfOptionalHeader, f->size, "the optional header ends", reason, n)) return 0;
    if (!file_read(f, optional, &optional_magic, sizeof optional_magic)) return fail(reason, n, "cannot be read");
    if (optional_magic != OWN_OPTIONAL_MAGIC)
        return fail(reason, n, "a %s DLL; this process is %s",
                    optional_magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? "64-bit" : "32-bit or unknown",
                    OWN_OPTIONAL_MAGIC == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? "64-bit" : "32-bit");
    const uint64_t sections = optional + file.SizeOfOptionalHeader;
    const uint64_t count = file.NumberOfSections;
    if (!inside(sections, count * sizeof(IMAGE_SECTION_HEADER), f->size, "the section headers end", reason, n))
        return 0;
    for (uint64_t i = 0; i < count; ++i) {
        IMAGE_SECTION_HEADER s;
        if (!file_read(f, sections + i * sizeof s, &s, sizeof s)) return fail(reason, n, "cannot be read");
        if (s.SizeOfRawData == 0) continue;
        /* The short name, where it is one: "/29" points into a string
         * table at the file's end, which a cut file has lost. */
        char name[IMAGE_SIZEOF_SHORT_NAME + 1], part[48];
        for (int k = 0; k < IMAGE_SIZEOF_SHORT_NAME + 1; ++k) {
            const char c = k < IMAGE_SIZEOF_SHORT_NAME ? (char)s.Name[k] : '\0';
            name[k] = c == '\0' || (c > ' ' && c < 127) ? c : '?';
        }
        if (name[0] == '/' || name[0] == '\0')
            snprintf(part, sizeof part, "section %u ends", (unsigned)i);
        else
            snprintf(part, sizeof part, "section %u (%s) ends", (unsigned)i, name);
        if (!inside(s.PointerToRawData, s.SizeOfRawData, f->size, part, reason, n)) return 0;
    }
    return 1;
}
#endif

/*----------------------------------------------------------------------------
 * Functions
 *--------------------------------------------------------------------------*/

/* The one place that looks an export up by its exact name. */
static void *bind_export(void *handle, const char *name)
{
    return LIB_SYM(handle, name);
}

int plugin_check_file(const char *path)
{
    loader_message[0] = '\0';
    if (!names_a_folder(path)) return PLUGIN_LOADED;
    char reason[192];
    LibFile f;
    const int opened = file_open(path, &f, reason, sizeof reason);
    if (opened == 0) return PLUGIN_LOADED;
    if (opened > 0) {
#ifdef _WIN32
        const int ok = pe_loadable(&f, reason, sizeof reason);
#else
        const int ok = elf_loadable(&f, reason, sizeof reason);
#endif
        file_close(&f);
        if (ok) return PLUGIN_LOADED;
    }
    set_message(reason, path);
    return PLUGIN_BAD_FILE;
}

int plugin_open(const char *path, PluginLib *lib)
{
    lib->handle = NULL;
    if (plugin_check_file(path) != PLUGIN_LOADED) return PLUGIN_BAD_FILE;
    void *handle = LIB_OPEN(path);
    if (!handle) {
#ifdef _WIN32
        const DWORD error = GetLastError();
        char reason[96];
        snprintf(reason, sizeof reason, "cannot be loaded (system error %lu)", (unsigned long)error);
        set_message(reason, path);
        /* What the headers did not show, Windows' own loader found. */
        if (error == ERROR_BAD_EXE_FORMAT) {
            set_message("not a DLL Windows can load here (system error 193)", path);
            return PLUGIN_BAD_FILE;
        }
#else
        snprintf(loader_message, sizeof loader_message, "%s", dlerror());
#endif
        return PLUGIN_NOT_OPENED;
    }
    /* A library without the status export has no start-up of ours to fail. */
    plugin_startup_status_fn status = (plugin_startup_status_fn)bind_export(handle, PLUGIN_STARTUP_STATUS);
    int error = status ? (int)status() : 0;
    if (error != 0) {
        char reason[96];
        snprintf(reason, sizeof reason, "start-up failed with runtime error %d", error);
        set_message(reason, path);
        LIB_CLOSE(handle);
        return error;
    }
    lib->handle = handle;
    return PLUGIN_LOADED;
}

void *plugin_bind(const PluginLib *lib, const char *name)
{
    return lib->handle ? bind_export(lib->handle, name) : NULL;
}

void plugin_close(PluginLib *lib)
{
    if (lib->handle) LIB_CLOSE(lib->handle);
    lib->handle = NULL;
}

const char *plugin_loader_message(void)
{
    return loader_message;
}

/* Binds one export into its field of a ShipPlugin or WeaponPlugin;
 * remembers the first one missing. */
static void bind_field(const PluginLib *lib, const char *name, void *field, const char **missing)
{
    void *sym = plugin_bind(lib, name);
    memcpy(field, &sym, sizeof sym); /* an object pointer into a function pointer */
    if (!sym && !*missing) *missing = name;
}

/* One bind_field call per entry of an export list. */
#define BIND_FIELD(name, result, params, bytes) bind_field(lib, #name, &api->name, &missing);

static int report_missing(const char *missing)
{
    if (!missing) return 0;
    snprintf(loader_message, sizeof loader_message, "export %s not found", missing);
    return -1;
}

int plugin_bind_ship(const PluginLib *lib, ShipPlugin *api)
{
    const char *missing = NULL;
    memset(api, 0, sizeof *api);
    PLUGIN_SHIP_EXPORTS(BIND_FIELD)
    return report_missing(missing);
}

int plugin_bind_weapon(const PluginLib *lib, WeaponPlugin *api)
{
    const char *missing = NULL;
    memset(api, 0, sizeof *api);
    PLUGIN_WEAPON_EXPORTS(BIND_FIELD)
    return report_missing(missing);
}
