// replay_file_test.cpp - the replay file's reader against what can be wrong
// with a file: each bad file of the table gets its own message, a good one
// reads back as it was written.
#include "replay.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A small battle: two ships, three frames, a keyframe at frame 2.
Replay small_replay()
{
    Replay r;
    r.header.arena_version = "9.9.9";
    // Versions are packed into one number: the table below expects 20000 to be reported as 2.0.0,
    // so 10000 is 1.0.0 by the same rule.
    r.header.contract_version = 10000;
    r.header.time_of_day = 1234;
    r.header.config.ships = 2;
    r.header.config.seed = 42;
    // Must agree with the `f % 2 == 0` in the loop, which decides the frames that keep a whole
    // state.
    r.header.keyframe_every = 2;
    r.header.options = "--ships 2 --seed 42";
    r.header.burst_place = 1;
    r.header.burst_shield_frames = 37;
    // 64 characters is the length of a SHA-256 written in hex; the table below puts "xyz" here and
    // expects a refusal.
    r.header.plugins.push_back({-1, "Zarvik.so", "/p/Zarvik.so", std::string(64, 'a')});
    r.header.plugins.push_back({SLOT_EXTRA2, "New.so", "/q/New.so", std::string(64, 'b')});
    // One zeroed record for each of the two ships in the config. Every frame's state starts as a
    // copy of this one.
    r.start.records.assign(2, {});
    r.start.records[1][0] = 7;
    for (int f = 1; f <= 3; ++f) {
        ReplayFrame frame;
        frame.decided.frame_ms = 16;
        frame.decided.inputs.assign(2, ShipInput{});
        frame.decided.inputs[0].thrust = true;
        // The second number is the firing ship, counted from 0, while the reader's messages count
        // from 1: a 5 here is reported as ship 6.
        frame.decided.fires.emplace_back(1, 0);
        frame.decided.contacts.emplace_back(0, 1);
        if (f == 2) frame.decided.selections.emplace_back(1, 3);
        ReplayState s = r.start;
        // The frame number goes into a record and a shot counter so that no two frames share a
        // state.
        s.records[0][4] = static_cast<uint8_t>(f);
        s.shots[1] = f;
        // Sealing comes last, once the state is final, since the hashes are taken from it. An edit
        // to a kept state after this leaves the old hashes standing, which the hand-edited
        // keyframe case relies on. With three frames only frame 2, at index 1, keeps its state.
        replay_seal_frame(frame, s, f % 2 == 0);
        r.frames.push_back(frame);
    }
    return r;
}

// The payload of a file, unpacked, and a file packed again around one.
std::string unpack(const std::string &file)
{
    // The zstd frame starts at byte 20, after 12 bytes that hold the format version at byte 8 and
    // then the 8-byte unpacked size. The buffer's length comes from the zstd frame, not from that
    // stored size.
    std::string payload(ZSTD_getFrameContentSize(file.data() + 20, file.size() - 20), '\0');
    payload.resize(ZSTD_decompress(payload.data(), payload.size(), file.data() + 20, file.size() - 20));
    return payload;
}
std::string pack(const std::string &file, const std::string &payload)
{
    // The first 12 bytes are kept and the size is written anew, so an edited payload agrees with
    // its outer size and the reader gets as far as the edit itself.
    std::string out = file.substr(0, 12);
    const uint64_t size = payload.size();
    out.append(reinterpret_cast<const char *>(&size), sizeof size);
    std::string packed(ZSTD_compressBound(payload.size()), '\0');
    // ZSTD_compressBound gives the worst case; without the cut to the returned length, zero bytes
    // would trail the packed data.
    packed.resize(ZSTD_compress(packed.data(), packed.size(), payload.data(), payload.size(), 3));
    return out + packed;
}
// Overwrites four bytes in the host's byte order. Nothing checks the range, so `at + 4` must not
// exceed the string's size.
void put_u32(std::string &bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, sizeof v); }

// Where the frame count sits in the small replay's payload: after the header,
// before the opening state (2 records and the shots).
size_t frame_count_at()
{
    // Without frames the payload's tail has a fixed length, so the place is counted back from the
    // end and the header's strings may have any length: 8 closing bytes, the opening state, then
    // the count's own 4. The header is the same with three frames, so the offset holds there too.
    Replay none = small_replay();
    none.frames.clear();
    return unpack(replay_encode(none)).size() - 8 - (2 * replay_record_bytes + 4 * SLOT_MAX) - 4;
}

bool decode(const std::string &bytes, Replay &out, std::string &error)
{
    return replay_decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), out, error);
}

} // namespace

TEST(ReplayFile, ReadsBackWhatWasWritten)
{
    const Replay r = small_replay();
    Replay back;
    std::string error;
    ASSERT_TRUE(decode(replay_encode(r), back, error)) << error;
    EXPECT_EQ(back.header.options, r.header.options);
    EXPECT_EQ(back.header.time_of_day, 1234);
    EXPECT_EQ(back.header.config.seed, 42u);
    EXPECT_EQ(back.header.burst_place, 1);
    EXPECT_EQ(back.header.burst_shield_frames, 37);
    // ASSERT rather than EXPECT, as the lines after it index into the list; the frame count below
    // is checked the same way.
    ASSERT_EQ(back.header.plugins.size(), 2u);
    EXPECT_EQ(back.header.plugins[1].place, SLOT_EXTRA2);
    EXPECT_EQ(back.header.plugins[1].path, "/q/New.so");
    ASSERT_EQ(back.frames.size(), 3u);
    EXPECT_TRUE(back.frames[0].decided.inputs[0].thrust);
    EXPECT_FALSE(back.frames[0].decided.inputs[1].thrust);
    // Index 1 is frame 2, the only one given a selection.
    EXPECT_EQ(back.frames[1].decided.selections, r.frames[1].decided.selections);
    EXPECT_EQ(back.frames[2].decided.fires, r.frames[2].decided.fires);
    EXPECT_EQ(back.frames[2].decided.contacts, r.frames[2].decided.contacts);
    EXPECT_EQ(back.frames[2].ship_hashes, r.frames[2].ship_hashes);
    EXPECT_TRUE(back.frames[1].has_state);
    EXPECT_FALSE(back.frames[0].has_state);
    EXPECT_EQ(back.frames[1].state.records, r.frames[1].state.records);
}

// Every bad file: its bytes made from a good one, and a word its message holds.
struct BadFile {
    // Shown only when a case fails, to tell which row it was.
    const char *name;
    // Called in the loop at the end of the test, while the locals that the table's lambdas capture
    // by reference are still alive.
    std::function<std::string()> bytes;
    const char *message;
};

TEST(ReplayFile, BadFilesAreRefusedWithTheirReason)
{
    const std::string good = replay_encode(small_replay());
    // Edits the replay before encoding, so packing and sizes are sound and only the edited value
    // can be refused. Hashes are not sealed again.
    auto edited = [](const std::function<void(Replay &)> &edit) {
        Replay r = small_replay();
        edit(r);
        return replay_encode(r);
    };
    // Edits the unpacked bytes, for counts the encoder would not write itself. The replay has 3
    // frames: a count of 4 runs out of bytes, 2 leaves some over, and 90000000 is refused as more
    // than the bytes could hold.
    auto repacked = [good](const std::function<void(std::string &)> &edit) {
        std::string payload = unpack(good);
        edit(payload);
        return pack(good, payload);
    };
    const BadFile cases[] = {
        {"empty", [] { return std::string(); }, "not an arena replay"},
        {"another kind of file", [] { return std::string("\x89PNG\r\n\x1a\n and more bytes here"); },
         "not an arena replay"},
        {"truncated", [&] { return good.substr(0, good.size() / 2); }, "ends early"},
        {"a flipped bit",
         [&] {
             // Exclusive or with 0x10 changes one bit and keeps the length, so this is damage
             // within the packed data and not a file cut short.
             std::string b = good;
             b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x10);
             return b;
         },
         "damaged"},
        {"a future format",
         [&] {
             std::string b = good;
             // One above the current version is the lowest that must be refused as newer.
             put_u32(b, 8, replay_format_version + 1);
             return b;
         },
         "newer than the format"},
        {"the first format, without the burst rule",
         [&] {
             std::string b = good;
             put_u32(b, 8, 1);
             return b;
         },
         "older than the format"},
        {"a burst rule none knows", [&] { return edited([](Replay &r) { r.header.burst_place = SLOT_MAX; }); },
         "burst rule"},
        {"unpacked size lies",
         [&] {
             std::string b = good;
             // Byte 12 is the low byte of the stored size on a little-endian machine. The packed
             // data stays intact, so only the comparison of the two sizes can fail.
             b[12] = static_cast<char>(b[12] + 1);
             return b;
         },
         "unpacks to"},
        {"another contract", [&] { return edited([](Replay &r) { r.header.contract_version = 20000; }); },
         "contract 2.0.0"},
        {"a SHA-256 that is none", [&] { return edited([](Replay &r) { r.header.plugins[0].sha256 = "xyz"; }); },
         "SHA-256"},
        {"no ships", [&] { return edited([](Replay &r) { r.header.config.ships = 0; }); }, "0 ships"},
        {"a keyframe edited by hand", [&] { return edited([](Replay &r) { r.frames[1].state.records[0][8] ^= 1; }); },
         "frame 2's records do not match its hashes"},
        {"a shot from a ship not in the battle",
         [&] { return edited([](Replay &r) { r.frames[0].decided.fires[0].second = 5; }); }, "from ship 6"},
        {"a ship touching itself", [&] { return edited([](Replay &r) {
                                             // Both ships are index 1, which the message counts as
                                             // ship 2.
                                             r.frames[2].decided.contacts[0] = {1, 1};
                                         }); },
         "contact of ship 2"},
        {"a frame count that says more",
         [&] { return repacked([](std::string &p) { put_u32(p, frame_count_at(), 4); }); }, "ends inside"},
        {"a frame count that says fewer",
         [&] { return repacked([](std::string &p) { put_u32(p, frame_count_at(), 2); }); },
         "more than the 2 frames it says"},
        {"an end that disagrees", [&] { return repacked([](std::string &p) { put_u32(p, p.size() - 4, 7); }); },
         "3 frames at the start and 7 at the end"},
        {"a count far past its bytes",
         [&] { return repacked([](std::string &p) { put_u32(p, frame_count_at(), 90000000); }); },
         "more than its bytes can"},
    };
    for (const BadFile &c : cases) {
        // A new replay and error for each row, so a message left by an earlier one cannot satisfy
        // the search.
        Replay r;
        std::string error;
        EXPECT_FALSE(decode(c.bytes(), r, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ReplayFile, DifferencesNameTheFieldsWithBothValues)
{
    ReplayState recorded, played;
    recorded.records.assign(1, {});
    played = recorded;
    const float hull = 55.0f;
    // Records are raw bytes, so the float is copied in bit by bit at its offset, 32.
    std::memcpy(played.records[0].data() + 32, &hull, sizeof hull); // hull
    played.records[0][58] = 1;                                      // turn_neg: 106 in the record, after 104 and 105
    const std::vector<FieldDiff> d = replay_diff_ship(recorded, played, 0);
    // Fields that are equal give no entry, and the two that differ come in the order of their
    // offsets, 32 before 58.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_STREQ(replay_fields()[d[0].field].name, "hull");
    EXPECT_EQ(d[0].recorded, "0 (0x00000000)");
    // The value, then its bits: 55 is 1.71875 times 2^5, which as a float is 0x425C0000.
    EXPECT_EQ(d[0].played, "55 (0x425C0000)");
    EXPECT_STREQ(replay_fields()[d[1].field].name, "turn_neg");
}
