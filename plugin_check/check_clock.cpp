// check_clock.cpp - the checker's time, gettimeofday and clock_gettime. The
// checker exports them (ENABLE_EXPORTS), so a plug-in's calls bind to them
// before the C library's; each forwards to the next definition, the C
// library's, and moves the readings made from the library under check.
#include "check_clock.h"

#include <dlfcn.h>    // dlsym(RTLD_NEXT): the real calls; dladdr: who is calling
#include <sys/time.h> // gettimeofday, timeval
#include <time.h>     // time, clock_gettime, timespec

#include <cstring> // memcpy of a function's address
#include <string>  // the library's path

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static std::string shifted_library;
static long long shift_ns = 0; // 0: no shift

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void check_clock_shift(const char *library_path, double offset_s)
{
    shifted_library = library_path;
    shift_ns = static_cast<long long>(offset_s * 1e9);
}

// The next definition of `name`: the C library's.
template <typename Fn> static Fn real(const char *name)
{
    void *sym = dlsym(RTLD_NEXT, name);
    Fn fn = nullptr;
    std::memcpy(&fn, &sym, sizeof fn);
    return fn;
}

// Whether a reading by the code at `caller` is moved.
static bool shifted(const void *caller)
{
    if (shift_ns == 0) return false;
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fname && shifted_library == info.dli_fname;
}

static void add_shift(time_t &sec, long &nsec)
{
    long long ns = static_cast<long long>(nsec) + shift_ns % 1000000000LL;
    sec += static_cast<time_t>(shift_ns / 1000000000LL + ns / 1000000000LL);
    nsec = static_cast<long>(ns % 1000000000LL);
}

// The C library's interface, provided by the executable.
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t id, timespec *ts) noexcept
{
    static const auto next = real<int (*)(clockid_t, timespec *)>("clock_gettime");
    const int rc = next(id, ts);
    if (rc == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE) && shifted(__builtin_return_address(0)))
        add_shift(ts->tv_sec, ts->tv_nsec);
    return rc;
}

extern "C" __attribute__((visibility("default"))) int gettimeofday(timeval *tv, void *tz) noexcept
{
    static const auto next = real<int (*)(timeval *, void *)>("gettimeofday");
    const int rc = next(tv, tz);
    if (rc == 0 && shifted(__builtin_return_address(0))) {
        long ns = static_cast<long>(tv->tv_usec) * 1000L;
        add_shift(tv->tv_sec, ns);
        tv->tv_usec = static_cast<suseconds_t>(ns / 1000L);
    }
    return rc;
}

extern "C" __attribute__((visibility("default"))) time_t time(time_t *out) noexcept
{
    static const auto next = real<time_t (*)(time_t *)>("time");
    time_t now = next(nullptr);
    if (shifted(__builtin_return_address(0))) {
        long ns = 0;
        add_shift(now, ns);
    }
    if (out) *out = now;
    return now;
}
