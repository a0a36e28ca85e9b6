// check_run.h - what the arena's checking programs share: one line per
// check, a failure count for the exit code, running the arena itself, and
// reading back the pictures it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Prints "ok" or "FAIL" with `what`; a failure is counted.
void check(bool ok, const std::string &what);

// The failures counted so far.
int check_failures();

// Runs a program (args[0] is its path) and waits; its exit code, 128 +
// signal for a crash, -1 when it could not be started or waited for.
int run(const std::vector<std::string> &args);

// A picture read back: RGB, 8 bits a channel, rows top to bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The PNG file at `path`; empty (no pixels) when it cannot be read.
Image read_png(const std::string &path);
