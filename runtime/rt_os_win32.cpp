// rt_os_win32.cpp - the platform layer on Windows: the system time for the
// clock, CreateFile for the file (its error numbers are GetLastError's), the
// address against the image base the DLL was linked for, MessageBoxA,
// ExitProcess.
#include "rt_os.h"

#include <windows.h> // GetSystemTime, CreateFileA, GetModuleHandleExA, MessageBoxA, ExitProcess

#include <fcntl.h> // _O_RDONLY, _O_BINARY
#include <io.h>    // _open_osfhandle, _close

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
uint32_t rt_utc_ms_of_day()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return ((uint32_t(now.wHour) * 60 + now.wMinute) * 60 + now.wSecond) * 1000 + now.wMilliseconds;
}

std::FILE *rt_open_read(const char *path, int &error)
{
    // Read-only and shared: the file is never written, a texture in a
    // read-only place must load, and another program may hold it open.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return nullptr;
    }
    // The C runtime takes the handle over, so the reader keeps using stdio.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        error = ERROR_TOO_MANY_OPEN_FILES;
        return nullptr;
    }
    std::FILE *file = _fdopen(fd, "rb");
    if (!file) {
        _close(fd);
        error = ERROR_TOO_MANY_OPEN_FILES;
        return nullptr;
    }
    error = 0;
    return file;
}

unsigned long rt_code_address(const void *site)
{
    // Where the site lies in the DLL as linked (its preferred image base),
    // wherever the system placed it: `addr2line -e Plugin.dll 0x...` names
    // the line.
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(site), &module))
        return reinterpret_cast<unsigned long>(site);
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    return static_cast<unsigned long>(static_cast<const unsigned char *>(site) - base) +
           static_cast<unsigned long>(nt->OptionalHeader.ImageBase);
}

void rt_error_box(const char *text) { MessageBoxA(nullptr, text, "Error", MB_OK); }

void rt_end_process(int code)
{
    ExitProcess(static_cast<UINT>(code));
    __builtin_unreachable();
}
