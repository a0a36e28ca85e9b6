// rt_os_posix.cpp - the platform layer on Linux: clock_gettime for the
// clock, stdio for the file, the load address from dladdr, _exit. The error
// box is rt_box_x11.cpp's.
#include "rt_os.h"

#include <cerrno>   // the OS error of a failing open
#include <cstdint>  // int64_t milliseconds
#include <ctime>    // clock_gettime
#include <dlfcn.h>  // dladdr for the plug-in's base
#include <unistd.h> // _exit

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int64_t ms_per_day = 86400000;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
uint32_t rt_utc_ms_of_day()
{
    // A plain call into libc: a host may stand in its own clock_gettime.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ms = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return static_cast<uint32_t>(ms % ms_per_day);
}

std::FILE *rt_open_read(const char *path, int &error)
{
    // Read-only: the file is never written, and a texture in a read-only
    // place must load.
    std::FILE *file = std::fopen(path, "rb");
    error = file ? 0 : (errno ? errno : 2);
    return file;
}

unsigned long rt_code_address(const void *site)
{
    // An offset into this library, so that `addr2line -e Plugin.so 0x...`
    // names the line.
    unsigned long address = reinterpret_cast<unsigned long>(site);
    Dl_info info;
    if (dladdr(site, &info) && info.dli_fbase) address -= reinterpret_cast<unsigned long>(info.dli_fbase);
    return address;
}

void rt_end_process(int code) { _exit(code); }
