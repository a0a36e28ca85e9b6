// check_clock.h - the clock plugin-check gives the library under check. The
// checker provides the C library's time calls itself (time, gettimeofday,
// clock_gettime on the real-time clock): a reading made from the library's
// own code can be moved by an offset the checker sets for a load, so two
// loads that seed from the clock in the same second still see different
// times, and numbers that follow the clock show in the determinism check.
// Every other caller, and every other clock, gets the real one.
#pragma once

// From now on, real-time clock readings made from inside the library file
// `library_path` (as it is given to the loader) are `offset_s` seconds
// ahead of the real clock; 0 gives the real clock again.
void check_clock_shift(const char *library_path, double offset_s);
