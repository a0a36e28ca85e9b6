// replay_fuzzer.cpp - libFuzzer target: every input is read as a replay file,
// and again as the unpacked payload of one (packed here, so the mutations
// reach the payload's reader past zstd's checksum). Besides the sanitizers,
// it checks what the reader promises: a file it accepts writes back to one
// it reads the same.
#include "replay.h"

#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "replay_fuzzer: %s\n", what);
    std::abort();
}

// A replay file around `payload`: the magic, this format, the size, zstd.
static std::string packed(const uint8_t *payload, size_t size)
{
    std::string file = "ARENARPL";
    const uint32_t version = replay_format_version;
    const uint64_t length = size;
    file.append(reinterpret_cast<const char *>(&version), sizeof version);
    file.append(reinterpret_cast<const char *>(&length), sizeof length);
    std::string out(ZSTD_compressBound(size), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), payload, size, 1));
    return file + out;
}

static void read_one(const uint8_t *data, size_t size)
{
    Replay r;
    std::string error;
    if (!replay_decode(data, size, r, error)) {
        check(!error.empty(), "a refusal without a reason");
        return;
    }
    const std::string again = replay_encode(r);
    Replay back;
    check(replay_decode(reinterpret_cast<const uint8_t *>(again.data()), again.size(), back, error),
          "an accepted replay does not read back once written");
    check(back.frames.size() == r.frames.size() && back.header.options == r.header.options,
          "an accepted replay reads back otherwise");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    read_one(data, size);
    const std::string file = packed(data, size);
    read_one(reinterpret_cast<const uint8_t *>(file.data()), file.size());
    return 0;
}
