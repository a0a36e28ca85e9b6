// sha256.cpp - SHA-256 (FIPS 180-4), small and plain: a report hashes a few
// plug-in files once, so speed does not matter here.
#include "sha256.h"

#include <cstdint> // the 32-bit words
#include <cstdio>  // the file, the hexadecimal digits

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

//----------------------------------------------------------------------------
// The digest
//----------------------------------------------------------------------------
namespace
{
struct Sha256 {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    unsigned char block[64] = {};
    size_t used = 0;
    uint64_t bytes = 0;
};
} // namespace

static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

static void compress(Sha256 &s)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(s.block[4 * i]) << 24 | uint32_t(s.block[4 * i + 1]) << 16 | uint32_t(s.block[4 * i + 2]) << 8 |
               uint32_t(s.block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = s.h[0], b = s.h[1], c = s.h[2], d = s.h[3], e = s.h[4], f = s.h[5], g = s.h[6], h = s.h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 =
            h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + round_constants[i] + w[i];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    s.h[0] += a, s.h[1] += b, s.h[2] += c, s.h[3] += d, s.h[4] += e, s.h[5] += f, s.h[6] += g, s.h[7] += h;
}

static void update(Sha256 &s, const unsigned char *data, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        s.block[s.used++] = data[i];
        if (s.used == 64) {
            compress(s);
            s.used = 0;
        }
    }
    s.bytes += n;
}

static std::string finish(Sha256 &s)
{
    const uint64_t bits = s.bytes * 8;
    const unsigned char one = 0x80, zero = 0;
    update(s, &one, 1);
    while (s.used != 56) update(s, &zero, 1);
    for (int i = 7; i >= 0; --i) {
        const unsigned char b = static_cast<unsigned char>(bits >> (8 * i));
        update(s, &b, 1);
    }
    char hex[65];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 8 * i, 9, "%08x", s.h[i]);
    return hex;
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
std::string sha256_file(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    Sha256 s;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) update(s, buffer, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? "" : finish(s);
}

std::string sha256_text(const std::string &data)
{
    Sha256 s;
    update(s, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    return finish(s);
}
