// sha256.h - the SHA-256 digest of a file, so a tournament's report names
// exactly which plug-in files played it.
#pragma once

#include <string>

// The lower-case hexadecimal SHA-256 of the file at `path`; "" when it
// cannot be read.
std::string sha256_file(const std::string &path);
