// rt_os.h - what the platform layer asks of the operating system: the clock,
// opening a file, the error box and the end of the process. One
// implementation per system (rt_os_posix.cpp with the X11 box of
// rt_box_x11.cpp, rt_os_win32.cpp); the rest of the layer, the kit and the
// plug-ins are the same on every system.
#pragma once

#include <cstdint> // uint32_t
#include <cstdio>  // std::FILE

// The UTC time of day in milliseconds, [0, 86400000).
uint32_t rt_utc_ms_of_day();

// Opens the existing file `path` for binary reading, shared with other
// readers and writers. Null on failure, with the system's error number in
// `error` (2 for a missing file).
std::FILE *rt_open_read(const char *path, int &error);

// Address of code at `site` as the error text shows it: one a debugger or
// addr2line resolves against the plug-in's file on disk.
unsigned long rt_code_address(const void *site);

// The box with no owner window, caption "Error", `text` and an OK button;
// returns when it is dismissed (at once where there is no display).
void rt_error_box(const char *text);

// Ends the host process with `code` as its exit code, now.
[[noreturn]] void rt_end_process(int code);
