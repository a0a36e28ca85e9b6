// host_text.h - small text forms the hosts' messages share.
#pragma once

#include <cstdint> // uintmax_t
#include <string>  // the text

// `n` with its thousands grouped by commas ("14,336"), as the loader writes
// sizes and offsets in its reasons.
inline std::string grouped_thousands(uintmax_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
