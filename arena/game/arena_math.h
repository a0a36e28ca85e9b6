// arena_math.h - the one value of pi the arena's own geometry uses: spawn
// ring, the pilots' aim, the rings drawn around ships. The plug-ins have
// their own.
#pragma once

inline constexpr double pi = 3.14159265358979323846;
