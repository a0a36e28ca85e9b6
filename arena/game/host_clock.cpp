// host_clock.cpp - the arena's own clock_gettime. The arena exports it, so
// the plug-ins' calls bind to it before the C library's; it forwards to the
// next definition (the C library's) except for the pinned readings. The
// plug-ins' -Bsymbolic binds only what they define themselves, which the
// clock is not.
#include "host_clock.h"

#include <dlfcn.h> // dlsym(RTLD_NEXT): the real clock; dladdr: who is calling
#include <time.h>  // clock_gettime, timespec

#include <atomic>  // the pin is read by every thread that reads the clock
#include <cstring> // memcpy of the real clock's address
#include <string>  // the pinned library's file name

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static constexpr uint32_t ms_per_day = 86400000u;

static std::atomic<bool> pinned{false};
// Written before `pinned` is set and never cleared: a thread that saw the pin
// just before its release still reads a valid name.
static std::string pinned_library;
static uint32_t pinned_ms = 0;
static std::atomic<int> pinned_readings{0};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
using ClockFn = int (*)(clockid_t, timespec *);

static ClockFn real_clock()
{
    static const ClockFn fn = [] {
        void *sym = dlsym(RTLD_NEXT, "clock_gettime");
        ClockFn f = nullptr;
        std::memcpy(&f, &sym, sizeof f);
        return f;
    }();
    return fn;
}

uint32_t host_clock_time_of_day(uint64_t seed)
{
    // splitmix64's finaliser: nearby seeds give unrelated times.
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z % ms_per_day);
}

void host_clock_pin(const char *library_path, uint32_t ms_of_day)
{
    pinned_library = library_path;
    pinned_ms = ms_of_day % ms_per_day;
    pinned_readings = 0;
    pinned.store(true, std::memory_order_release);
}

int host_clock_release()
{
    pinned.store(false, std::memory_order_release);
    return pinned_readings;
}

// Whether the code at `address` belongs to the pinned library.
static bool from_pinned_library(const void *address)
{
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fname && pinned_library == info.dli_fname;
}

// The C library's interface, provided by the executable.
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t id, timespec *ts) noexcept
{
    const int rc = real_clock()(id, ts);
    if (rc != 0 || id != CLOCK_REALTIME || !pinned.load(std::memory_order_acquire) ||
        !from_pinned_library(__builtin_return_address(0)))
        return rc;
    // Today's date, the chosen time of day.
    ts->tv_sec = ts->tv_sec - ts->tv_sec % 86400 + static_cast<time_t>(pinned_ms / 1000);
    ts->tv_nsec = static_cast<long>(pinned_ms % 1000) * 1000000L;
    ++pinned_readings;
    return rc;
}
