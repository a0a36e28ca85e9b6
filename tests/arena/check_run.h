// check_run.h - what the arena's checking programs share: running the
// arena itself and reading back the pictures it wrote, and, for the
// programs that are not GoogleTest suites, one line per check and a failure
// count for the exit code.
#pragma once

#include "picture.h" // Picture, picture_read_png

#include <string> // the checks, the arguments
#include <vector> // a program's arguments

// Prints "ok" or "FAIL" with `what`; a failure is counted.
void check(bool ok, const std::string &what);

// The failures counted so far.
int check_failures();

// Runs a program (args[0] is its path) and waits; its exit code, 128 +
// signal for a crash, -1 when it could not be started or waited for.
int run(const std::vector<std::string> &args);

// The PNG file at `path` (a Picture of host/picture.h); no pixels, and the
// reason on standard output, when it cannot be read.
Picture read_png(const std::string &path);
