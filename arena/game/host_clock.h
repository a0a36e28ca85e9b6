// host_clock.h - the time of day the ship plug-in reads while it loads.
//
// The ship plug-in seeds its generator from the clock at load, so two
// battles with the same host seed would still differ. The arena provides
// the clock call itself: while the host loads the ship plug-in, that
// plug-in's reading of the real-time clock gets a time of day the host
// chose; every other call, and every call outside the load, gets the real
// clock.
#pragma once

#include <cstdint>

// The time of day, in milliseconds since midnight UTC, a host seed gives.
uint32_t host_clock_time_of_day(uint64_t seed);

// From now on, real-time clock readings made from inside the library file
// `library_path` (as it is passed to the loader) report `ms_of_day` on
// today's date. One pin at a time, from the thread that loads.
void host_clock_pin(const char *library_path, uint32_t ms_of_day);

// Back to the real clock for everyone; the number of readings that were
// given the pinned time.
int host_clock_release();
