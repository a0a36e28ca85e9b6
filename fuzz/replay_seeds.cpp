// replay_seeds.cpp - writes the replay fuzzer's seeds into a folder: a small
// valid replay file, and its unpacked payload (the fuzzer packs that itself).
#include "replay.h"

#include <zstd.h>

#include <cstdio>
#include <string>

static bool write(const std::string &path, const std::string &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first so that it happens even after a short write; a flush that fails there
    // also makes the result false.
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char **argv)
{
    if (argc != 2) return std::fprintf(stderr, "usage: replay_seeds <folder>\n"), 2;
    Replay r;
    r.header.arena_version = "1.0.0";
    r.header.contract_version = 10000;
    r.header.config.ships = 2;
    r.header.config.slots = {0, 3};
    r.header.keyframe_every = 2;
    r.header.plugins.push_back({-1, "Zarvik.so", "/p/Zarvik.so", std::string(64, '0')});
    // Two records, two slots and two inputs a frame all go with config.ships = 2: change them
    // together.
    r.start.records.assign(2, {});
    for (int f = 1; f <= 3; ++f) {
        ReplayFrame frame;
        frame.decided.frame_ms = 16;
        frame.decided.inputs.assign(2, ShipInput{});
        frame.decided.fires.emplace_back(0, 1);
        frame.decided.contacts.emplace_back(1, 0);
        frame.decided.selections.emplace_back(0, 2);
        replay_seal_frame(frame, r.start, f != 1);
        r.frames.push_back(frame);
    }
    const std::string file = replay_encode(r);
    // The zstd frame starts at byte 20, after 8 bytes of magic, 4 of version and 8 of length; its
    // own header gives the size to unpack into.
    std::string payload(ZSTD_getFrameContentSize(file.data() + 20, file.size() - 20), '\0');
    payload.resize(ZSTD_decompress(payload.data(), payload.size(), file.data() + 20, file.size() - 20));
    const std::string folder = argv[1];
    // The folder must already exist, since fopen creates none; if the first file fails, the
    // payload is not attempted.
    return write(folder + "/small.rpl", file) && write(folder + "/small.payload", payload) ? 0 : 1;
}
