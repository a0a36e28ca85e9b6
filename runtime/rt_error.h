// rt_error.h - fatal runtime errors, the only failures a plug-in has.
#pragma once

#include <cstddef> // size_t

// Thrown out of the start-up block by rt_fatal; caught by the load.
struct RtStartupFailure {
    int code;
};

// Raises fatal runtime error `code` (the OS error of an open, 100 for a short
// header read, 203 for memory). Shows "Runtime error   N at XXXXXXXX" with the
// caption "Error": on standard error, and in a message box where a display is
// available. The address is the caller's site, as an offset into the plug-in.
// During start-up the load then fails; later the host process ends with
// `code` as its exit code.
[[noreturn]] __attribute__((noinline)) void rt_fatal(int code);

// The error text for `code` at `address`, into `out` (at least 32 bytes).
void rt_error_text(char *out, size_t size, int code, unsigned long address);
