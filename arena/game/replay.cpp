// replay.cpp - the replay file's writer and reader. The reader trusts no
// byte: every count is bounded by what is left and by the battle it names,
// so a truncated, corrupted or hand-edited file gets a message, never a
// crash or a huge allocation.
#include "replay.h"

#include "shiprec.h" // TShipRec's offsets, the contract's version

#include <zstd.h> // the compressed payload

#include <bit>       // endian: the records are kept as the machine lays them out
#include <cerrno>    // the reason a file cannot be read or written
#include <cinttypes> // PRId32: the values of a field
#include <cstdio>    // the file
#include <cstring>   // memcpy
#include <iterator>  // size: the fields
#include <memory>    // the zstd contexts

// Turns a recorded battle into bytes and back, and names the fields in which two states differ.
// Writing flattens the replay into one untagged payload, puts a 20-byte header before it and
// compresses it unless the raw form is asked for. Reading checks the header, unpacks, then walks
// the payload with a cursor whose first error stops the rest. Encoder and decoder share only the
// order and width of their fields, so a change on one side needs the same change on the other and
// a new format version. Numbers are copied as they lie in memory, hence the byte-order check here.
static_assert(std::endian::native == std::endian::little, "replays are little-endian, as the records are");

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr char file_magic[8] = {'A', 'R', 'E', 'N', 'A', 'R', 'P', 'L'};
// Marks the uncompressed form. replay_decode accepts file_magic alone, so raw output is for other
// readers.
static constexpr char raw_magic[8] = {'A', 'R', 'E', 'N', 'A', 'R', 'A', 'W'};
// These tags are bare characters with no terminating zero: compare and copy them by sizeof, not as
// C strings.
static constexpr char end_magic[4] = {'E', 'N', 'D', '.'};
// 20 bytes, never compressed. replay_decode picks the version out at offset 8 and the payload size
// at offset 12, so these three sizes and those offsets change together.
static constexpr size_t outer_size = 8 + 4 + 8; // magic, version, payload size
// Bounds of what a replay may say: far above any battle the arena plays.
static constexpr uint64_t max_payload = 1ull << 30;
// Ship numbers are stored in 16 bits within a frame, so this bound must stay at or below 65536.
static constexpr uint32_t max_ships = 4096;
// Bytes in one string, checked before the string is built, so a false length cannot ask for more
// memory than this.
static constexpr uint32_t max_text = 4096;
static constexpr uint32_t max_plugins = 16;
// Must also fit an int: the keyframe interval is held to this bound and then cast to one.
static constexpr uint32_t max_frames = 100000000;

// TShipRec's fields in a replay's record bytes, by name.
enum class Kind { f32, i32, u8 };
// One row of the table that replay_fields lists and replay_diff_ship compares. The offset is the
// one in TShipRec; kept_offset turns it into the place in the shortened record bytes.
struct Field {
    const char *name;
    size_t offset; // in the record
    Kind kind;
};
// A row's position is the index that replay_diff_ship reports, and replay_fields returns the rows
// in the same order, so both follow when rows are moved or added. A record byte with no row here
// is never reported as a difference.
static constexpr Field fields[] = {
    {"x", offsetof(TShipRec, x), Kind::f32},
    {"y", offsetof(TShipRec, y), Kind::f32},
    {"vx", offsetof(TShipRec, vx), Kind::f32},
    {"vy", offsetof(TShipRec, vy), Kind::f32},
    {"id", offsetof(TShipRec, id), Kind::i32},
    {"angle", offsetof(TShipRec, angle), Kind::f32},
    {"spin", offsetof(TShipRec, spin), Kind::f32},
    {"radius", offsetof(TShipRec, radius), Kind::f32},
    {"hull", offsetof(TShipRec, hull), Kind::f32},
    {"energy", offsetof(TShipRec, energy), Kind::f32},
    {"alive", offsetof(TShipRec, alive), Kind::u8},
    {"gun_side", offsetof(TShipRec, gun_side), Kind::u8},
    {"unused_42[0]", offsetof(TShipRec, unused_42), Kind::u8},
    {"unused_42[1]", offsetof(TShipRec, unused_42) + 1, Kind::u8},
    {"weapon", offsetof(TShipRec, weapon), Kind::i32},
    {"gun_angle", offsetof(TShipRec, gun_angle), Kind::i32},
    {"reload", offsetof(TShipRec, reload), Kind::i32},
    {"thrust", offsetof(TShipRec, thrust), Kind::u8},
    {"unused_105", offsetof(TShipRec, unused_105), Kind::u8},
    {"turn_neg", offsetof(TShipRec, turn_neg), Kind::u8},
    {"turn_pos", offsetof(TShipRec, turn_pos), Kind::u8},
};
// Where a record offset sits in the kept bytes: 0-55 as they are, the inputs
// from 104 on after them.
static constexpr size_t kept_head = 56;
// Offset 40 stays 40, while 104, where the inputs start, becomes 104 - 104 + 56 = 56, the first
// byte after the head. Only fields inside one of the two kept ranges may be passed: 60 would come
// out as 12 and silently name another field's bytes.
static constexpr size_t kept_offset(size_t record_offset)
{
    return record_offset < kept_head ? record_offset : record_offset - offsetof(TShipRec, thrust) + kept_head;
}
// Stops the build when the record's layout and the number of kept bytes drift apart, which would
// otherwise shift the inputs or read past the end of a record.
static_assert(kept_offset(offsetof(TShipRec, turn_pos)) == replay_record_bytes - 1, "the inputs end the kept bytes");

//----------------------------------------------------------------------------
// Hashes
//----------------------------------------------------------------------------
uint32_t replay_hash(const uint8_t *bytes, size_t size)
{
    // 32-bit FNV-1a: each byte is mixed in before the multiplication, and the wrap at 32 bits is
    // part of the method. No bytes at all give the starting value. The hashes are stored in
    // replays, so another method would make existing keyframes fail state_matches.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// Hashes the counts as the bytes they occupy in memory, slot 0 first, so the result depends on the
// byte order asserted at the top.
uint32_t replay_shots_hash(const std::array<int32_t, SLOT_MAX> &shots)
{
    uint8_t bytes[sizeof shots];
    std::memcpy(bytes, shots.data(), sizeof bytes);
    return replay_hash(bytes, sizeof bytes);
}

// Hashes every ship and the shot counts whether or not the state is kept, so a frame without a
// keyframe can still be compared. With `keep` false, frame.state is left as it was, so has_state
// must be asked before it is used.
void replay_seal_frame(ReplayFrame &frame, const ReplayState &state, bool keep)
{
    // A frame object that is sealed again would otherwise gather a second set of hashes behind the
    // first.
    frame.ship_hashes.clear();
    for (const auto &r : state.records) frame.ship_hashes.push_back(replay_hash(r.data(), r.size()));
    frame.shots_hash = replay_shots_hash(state.shots);
    frame.has_state = keep;
    if (keep) frame.state = state;
}

//----------------------------------------------------------------------------
// Writing
//----------------------------------------------------------------------------
namespace {
// Collects the output with no padding, tags or field names between values; the reader knows what
// comes next only by order.
struct Out {
    std::string bytes;
    // The width written is that of the argument's type, which is why the callers cast: an int
    // passed without a cast would tie the format to the platform's int.
    template <typename T> void num(T v)
    {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.append(b, sizeof v);
    }
    // A 32-bit length, then the characters with no terminator. The text has to stay within
    // max_text for In::text to take it.
    void text(const std::string &s)
    {
        num(static_cast<uint32_t>(s.size()));
        bytes += s;
    }
    // No count goes before the records: the reader takes it from the header's ship number, so the
    // state must hold exactly one record per ship.
    void state(const ReplayState &s)
    {
        for (const auto &r : s.records) bytes.append(reinterpret_cast<const char *>(r.data()), r.size());
        for (int32_t n : s.shots) num(n);
    }
};
} // namespace

// One bit per wish: thrust and fire held together give 1 + 8 = 9. All four give 15, the highest
// value decode_frame accepts; a fifth wish would need that limit raised and input_of extended.
static uint8_t input_bits(const ShipInput &in)
{
    return static_cast<uint8_t>((in.thrust ? 1 : 0) | (in.turn_neg ? 2 : 0) | (in.turn_pos ? 4 : 0) |
                                (in.fire ? 8 : 0));
}

// The order here is the format. The part up to the frame count is read by decode_header, the
// opening state and the end by decode_payload, and the body of the frame loop by decode_frame.
static std::string encode_payload(const Replay &replay)
{
    const ReplayHeader &h = replay.header;
    Out o;
    o.text(h.arena_version);
    o.num(h.contract_version);
    o.num(h.time_of_day);
    o.num(static_cast<int32_t>(h.config.ships));
    o.num(h.config.seed);
    // Stored as a yes or no: 1 is ring, and anything else comes back as spread. The loadout works
    // likewise, with 1 for cycle and 0 for spawn. A third value of either needs a wider code.
    o.num(static_cast<uint8_t>(h.config.layout == Layout::ring));
    o.num(static_cast<uint8_t>(h.config.loadout == Loadout::cycle));
    o.num(static_cast<int32_t>(h.config.human_ship));
    o.num(static_cast<int32_t>(h.config.spawn_shield_frames));
    o.num(static_cast<int32_t>(h.burst_place));
    o.num(static_cast<int32_t>(h.burst_shield_frames));
    // The reader takes either no fixed weapons at all or exactly one per ship.
    o.num(static_cast<uint32_t>(h.config.slots.size()));
    for (int s : h.config.slots) o.num(static_cast<int32_t>(s));
    o.num(static_cast<int32_t>(h.frame_ms));
    o.num(static_cast<uint32_t>(h.keyframe_every));
    o.num(static_cast<uint8_t>(h.every_state));
    o.text(h.options);
    o.num(static_cast<uint32_t>(h.plugins.size()));
    for (const ReplayPlugin &p : h.plugins) {
        o.num(static_cast<int32_t>(p.place));
        o.text(p.file);
        o.text(p.path);
        o.text(p.sha256);
    }
    // Stands before the opening state so that the reader can weigh it against the bytes left
    // before it makes room for frames.
    o.num(static_cast<uint32_t>(replay.frames.size()));
    o.state(replay.start);
    for (const ReplayFrame &f : replay.frames) {
        const FrameDecisions &d = f.decided;
        o.num(static_cast<uint16_t>(d.frame_ms));
        o.num(static_cast<uint16_t>(d.selections.size()));
        for (const auto &[ship, weapon] : d.selections) {
            o.num(static_cast<uint16_t>(ship));
            o.num(static_cast<int32_t>(weapon));
        }
        // Written without a count, as are the ship hashes below: each list needs one entry per
        // ship, or everything after it is read out of step.
        for (const ShipInput &in : d.inputs) o.num(input_bits(in));
        o.num(static_cast<uint16_t>(d.fires.size()));
        for (const auto &[slot, ship] : d.fires) {
            o.num(static_cast<uint8_t>(slot));
            o.num(static_cast<uint16_t>(ship));
        }
        o.num(static_cast<uint32_t>(d.contacts.size()));
        for (const auto &[a, b] : d.contacts) {
            o.num(static_cast<uint16_t>(a));
            o.num(static_cast<uint16_t>(b));
        }
        for (uint32_t hash : f.ship_hashes) o.num(hash);
        o.num(f.shots_hash);
        o.num(static_cast<uint8_t>(f.has_state));
        if (f.has_state) o.state(f.state);
    }
    // The tag and the repeated count let the reader tell a complete payload from one whose frames
    // were read out of step.
    o.bytes.append(end_magic, sizeof end_magic);
    o.num(static_cast<uint32_t>(replay.frames.size()));
    return o.bytes;
}

// The header stays uncompressed so that the magic and version can be judged before anything is
// unpacked. The size in it is that of the payload before compression.
std::string replay_encode(const Replay &replay)
{
    const std::string payload = encode_payload(replay);
    Out o;
    o.bytes.append(file_magic, sizeof file_magic);
    o.num(replay_format_version);
    o.num(static_cast<uint64_t>(payload.size()));
    // The deleter's type returns size_t because ZSTD_freeCCtx does.
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx *)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 9);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1); // a flipped bit is found
    // The worst case for this much input, so the compression cannot run out of room; the string is
    // cut to the real length afterwards.
    std::string packed(ZSTD_compressBound(payload.size()), '\0');
    const size_t n = ZSTD_compress2(cctx.get(), packed.data(), packed.size(), payload.data(), payload.size());
    // n is either a length or an error code in the same type, so it has to be tested before it
    // serves as a size.
    packed.resize(ZSTD_isError(n) ? 0 : n);
    return o.bytes + packed;
}

std::string replay_encode_raw(const Replay &replay)
{
    const std::string payload = encode_payload(replay);
    Out o;
    o.bytes.append(raw_magic, sizeof raw_magic);
    o.num(replay_format_version);
    o.num(static_cast<uint64_t>(payload.size()));
    return o.bytes + payload;
}

// Builds all the bytes first and only then opens the file, which replaces any file at that path.
// True means that every byte was handed over and the close succeeded.
bool replay_write(const std::string &path, const Replay &replay, std::string &error, bool raw)
{
    const std::string bytes = raw ? replay_encode_raw(replay) : replay_encode(replay);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here after
    // fwrite reported success. The comma form, used throughout the reader too, sets the message
    // and then returns false.
    if (f && std::fclose(f) != 0) return error = "cannot write the replay " + path, false;
    if (!ok) error = "cannot write the replay " + path + ": " + std::strerror(errno);
    return ok;
}

//----------------------------------------------------------------------------
// Reading
//----------------------------------------------------------------------------
namespace {
// A cursor over the payload that fails, once, with what it was reading.
struct In {
    // Borrowed, not owned: the bytes must outlive the cursor. `p` and `left` move together, so p +
    // left stays the end of the data.
    const uint8_t *p;
    size_t left;
    // Empty while all is well. Once set, later reads do nothing, so a caller may read several
    // values in a row and check once.
    std::string error;

    // Keeps the first message, since later ones only follow from it. Returns false so that a
    // caller can report and leave in one statement.
    bool fail(const std::string &what)
    {
        if (error.empty()) error = what;
        return false;
    }
    // All or nothing: when fewer than n bytes are left, neither `out` nor the cursor changes.
    bool take(void *out, size_t n, const char *what)
    {
        if (!error.empty()) return false;
        if (n > left) return fail(std::string("it ends inside ") + what + " (truncated?)");
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    // A failed read yields zero, so a count that could not be read runs no loop. The zero is not
    // data: check `error` before storing or judging a value for which zero has a meaning.
    template <typename T> T num(const char *what)
    {
        T v{};
        take(&v, sizeof v, what);
        return v;
    }
    std::string text(const char *what)
    {
        const uint32_t n = num<uint32_t>(what);
        if (!error.empty()) return "";
        // Both bounds come before the string is built: `left` keeps the copy inside the data,
        // max_text keeps it small.
        if (n > max_text || n > left) {
            fail(std::string(what) + " says it is " + std::to_string(n) + " bytes long, past the file's end");
            return "";
        }
        std::string s(reinterpret_cast<const char *>(p), n);
        p += n;
        left -= n;
        return s;
    }
    // Makes room for `ships` records before reading, so the caller must have bounded that number;
    // decode_header does so with max_ships.
    void state(ReplayState &s, size_t ships, const char *what)
    {
        s.records.resize(ships);
        for (auto &r : s.records) take(r.data(), r.size(), what);
        for (int32_t &n : s.shots) n = num<int32_t>(what);
    }
};
} // namespace

// Lower-case digits only: the same hash written in capitals is refused.
static bool is_hex64(const std::string &s)
{
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Values are read in groups, the error is checked once per group, and only then are they judged,
// so a short file is called truncated rather than blamed for the zeros that failed reads give. On
// false the header may be partly filled.
static bool decode_header(In &in, ReplayHeader &h, uint32_t &frames)
{
    h.arena_version = in.text("the arena's version");
    // The contract version packs three numbers into one: 20315 stands for 20315 / 10000 = 2, 20315
    // / 100 % 100 = 3 and 20315 % 100 = 15, so 2.3.15. Only the first must match this build.
    h.contract_version = in.num<uint32_t>("the contract's version");
    if (in.error.empty() && h.contract_version / 10000 != SHIPREC_CONTRACT_VERSION_MAJOR)
        return in.fail("it was recorded against contract " + std::to_string(h.contract_version / 10000) + "." +
                       std::to_string(h.contract_version / 100 % 100) + "." + std::to_string(h.contract_version % 100) +
                       ", this arena is built against " + std::to_string(SHIPREC_CONTRACT_VERSION_MAJOR) + "." +
                       std::to_string(SHIPREC_CONTRACT_VERSION_MINOR) + "." +
                       std::to_string(SHIPREC_CONTRACT_VERSION_PATCH));
    h.time_of_day = in.num<int64_t>("the time of day");
    const int32_t ships = in.num<int32_t>("the ships");
    h.config.seed = in.num<uint64_t>("the seed");
    const uint8_t ring = in.num<uint8_t>("the layout"), cycle = in.num<uint8_t>("the loadout");
    h.config.human_ship = in.num<int32_t>("the human's ship");
    h.config.spawn_shield_frames = in.num<int32_t>("the spawn shield");
    h.burst_place = in.num<int32_t>("the burst's place");
    h.burst_shield_frames = in.num<int32_t>("the burst's shield");
    const uint32_t slots = in.num<uint32_t>("the slots");
    if (!in.error.empty()) return false;
    if (ships < 1 || static_cast<uint32_t>(ships) > max_ships)
        return in.fail("it says the battle has " + std::to_string(ships) + " ships");
    if (ring > 1 || cycle > 1) return in.fail("its layout or loadout is none the arena knows");
    // Milliseconds in a day: 24 * 60 * 60 * 1000 = 86400000, so the last time accepted is
    // 86399999.
    if (h.time_of_day < 0 || h.time_of_day >= 86400000)
        return in.fail("its time of day " + std::to_string(h.time_of_day) + " ms is not within a day");
    // -1 means that nobody flies. Messages count ships from 1, and the widening to 64 bits keeps
    // that + 1 from overflowing on the largest value a damaged file can hold.
    if (h.config.human_ship < -1 || h.config.human_ship >= ships)
        return in.fail("its human flies ship " + std::to_string(int64_t{h.config.human_ship} + 1) + " of " +
                       std::to_string(ships));
    if (h.config.spawn_shield_frames < 0) return in.fail("its spawn shield is negative");
    if (h.burst_place < -1 || h.burst_place >= SLOT_MAX || h.burst_shield_frames < 0)
        return in.fail("its burst rule (place " + std::to_string(h.burst_place) + ", shield " +
                       std::to_string(h.burst_shield_frames) + " frames) is none the arena knows");
    // Decides how many values follow, so it is settled before the loop that reads them.
    if (slots != 0 && slots != static_cast<uint32_t>(ships))
        return in.fail("it gives " + std::to_string(slots) + " fixed weapons for " + std::to_string(ships) + " ships");
    h.config.ships = ships;
    h.config.layout = ring ? Layout::ring : Layout::spread;
    h.config.loadout = cycle ? Loadout::cycle : Loadout::spawn;
    // A read that fails here gives slot 0, which is still added; the loop then ends, and the error
    // check after the next group rejects the header.
    for (uint32_t i = 0; i < slots && in.error.empty(); ++i) {
        const int32_t s = in.num<int32_t>("the slots");
        if (s < 0 || s >= SLOT_MAX) return in.fail("ship " + std::to_string(i + 1) + " flies no weapon place");
        h.config.slots.push_back(s);
    }
    h.frame_ms = in.num<int32_t>("the frame time");
    const uint32_t every = in.num<uint32_t>("the keyframe interval");
    h.every_state = in.num<uint8_t>("the state flag") != 0;
    h.options = in.text("the options");
    const uint32_t plugins = in.num<uint32_t>("the plug-ins");
    if (!in.error.empty()) return false;
    // The upper limit is what the 16 bits of each frame's own time can hold.
    if (h.frame_ms < 1 || h.frame_ms > 65535) return in.fail("its frame time is " + std::to_string(h.frame_ms) + " ms");
    if (every < 1 || every > max_frames) return in.fail("its keyframe interval is " + std::to_string(every));
    h.keyframe_every = static_cast<int>(every);
    if (plugins > max_plugins) return in.fail("it lists " + std::to_string(plugins) + " plug-ins");
    for (uint32_t i = 0; i < plugins && in.error.empty(); ++i) {
        ReplayPlugin p;
        p.place = in.num<int32_t>("a plug-in's place");
        p.file = in.text("a plug-in's file name");
        p.path = in.text("a plug-in's path");
        p.sha256 = in.text("a plug-in's SHA-256");
        if (!in.error.empty()) return false;
        if (p.place < -1 || p.place >= SLOT_MAX) return in.fail("plug-in " + p.file + " has no place in the battle");
        if (!is_hex64(p.sha256)) return in.fail("plug-in " + p.file + "'s SHA-256 is not 64 hexadecimal digits");
        h.plugins.push_back(p);
    }
    // Only a rough bound is applied to it here; decode_payload compares it with the bytes that are
    // really left.
    frames = in.num<uint32_t>("the frame count");
    if (in.error.empty() && frames > max_frames)
        return in.fail("it says it holds " + std::to_string(frames) + " frames");
    return in.error.empty();
}

// The reverse of input_bits: 9 gives thrust and fire. Bits above the fourth are ignored here, so
// decode_frame refuses them first.
static ShipInput input_of(uint8_t bits)
{
    ShipInput in;
    in.thrust = (bits & 1) != 0;
    in.turn_neg = (bits & 2) != 0;
    in.turn_pos = (bits & 4) != 0;
    in.fire = (bits & 8) != 0;
    return in;
}

// A keyframe's records against the frame's hashes: a hand-edited state or
// hash shows here.
static bool state_matches(const ReplayFrame &f)
{
    // Sealing a scratch frame runs the very hashing the recorder used, so the two cannot drift
    // apart; `false` spares a copy of the state.
    ReplayFrame again;
    replay_seal_frame(again, f.state, false);
    return again.ship_hashes == f.ship_hashes && again.shots_hash == f.shots_hash;
}

// Reads one frame in the order encode_payload wrote it. The caller goes by in.error and not by the
// result, so every refusal must pass through in.fail. `index` counts from 0, the messages from 1.
static bool decode_frame(In &in, ReplayFrame &f, size_t ships, uint32_t index)
{
    const std::string at = "frame " + std::to_string(index + 1);
    FrameDecisions &d = f.decided;
    d.frame_ms = in.num<uint16_t>("a frame's time");
    const uint16_t picks = in.num<uint16_t>("a frame's weapon picks");
    for (uint16_t i = 0; i < picks && in.error.empty(); ++i) {
        const uint16_t ship = in.num<uint16_t>("a weapon pick");
        const int32_t weapon = in.num<int32_t>("a weapon pick");
        // The error is tested first because a failed read leaves zeros, which would pass as a pick
        // of weapon 0 for the first ship.
        if (in.error.empty() && (ship >= ships || weapon < 0 || weapon >= 4))
            return in.fail(at + " picks weapon " + std::to_string(weapon) + " for ship " + std::to_string(ship + 1));
        d.selections.emplace_back(ship, weapon);
    }
    for (size_t i = 0; i < ships && in.error.empty(); ++i) {
        const uint8_t bits = in.num<uint8_t>("a frame's inputs");
        if (bits > 15) return in.fail(at + " gives ship " + std::to_string(i + 1) + " an input the arena has not");
        d.inputs.push_back(input_of(bits));
    }
    const uint16_t fires = in.num<uint16_t>("a frame's shots");
    // At most one shot per ship and weapon slot in number; which pairs they are is checked one by
    // one below. A count that could not be read is 0 and passes harmlessly.
    if (fires > ships * SLOT_MAX) return in.fail(at + " fires " + std::to_string(fires) + " times");
    for (uint16_t i = 0; i < fires && in.error.empty(); ++i) {
        const uint8_t slot = in.num<uint8_t>("a shot");
        const uint16_t ship = in.num<uint16_t>("a shot");
        if (in.error.empty() && (slot >= SLOT_MAX || ship >= ships))
            return in.fail(at + " fires weapon place " + std::to_string(slot) + " from ship " +
                           std::to_string(ship + 1));
        d.fires.emplace_back(slot, ship);
    }
    const uint32_t contacts = in.num<uint32_t>("a frame's contacts");
    // Room for every ordered pair: 3 ships allow up to 9. The list grows as contacts are read, so
    // a false count in a short file ends at the missing bytes and not in a large allocation.
    if (in.error.empty() && contacts > ships * ships)
        return in.fail(at + " has " + std::to_string(contacts) + " contacts");
    for (uint32_t i = 0; i < contacts && in.error.empty(); ++i) {
        const uint16_t a = in.num<uint16_t>("a contact"), b = in.num<uint16_t>("a contact");
        if (in.error.empty() && (a >= ships || b >= ships || a == b))
            return in.fail(at + " has a contact of ship " + std::to_string(a + 1) + " with ship " +
                           std::to_string(b + 1));
        d.contacts.emplace_back(a, b);
    }
    f.ship_hashes.resize(ships);
    for (uint32_t &h : f.ship_hashes) h = in.num<uint32_t>("a frame's hashes");
    f.shots_hash = in.num<uint32_t>("a frame's hashes");
    const uint8_t has_state = in.num<uint8_t>("a frame's state flag");
    if (has_state > 1) return in.fail(at + "'s state flag is " + std::to_string(has_state));
    f.has_state = has_state != 0;
    if (f.has_state) {
        in.state(f.state, ships, "a keyframe");
        // Compared only after a full read, since a half-filled state would differ for the wrong
        // reason.
        if (in.error.empty() && !state_matches(f)) return in.fail(at + "'s records do not match its hashes");
    }
    return in.error.empty();
}

// Header, opening state, frames, end, in that order, because the ship count sizes all that
// follows. A frame with empty lists takes 15 bytes plus 5 per ship; the bound on the count divides
// by the smaller ships + 14, so it refuses no honest file: with 10 ships, 240 bytes left admit up
// to 240 / 24 = 10 frames, though 65 bytes each are needed.
static bool decode_payload(const uint8_t *data, size_t size, Replay &replay, std::string &error)
{
    In in{data, size, ""};
    uint32_t frames = 0;
    if (!decode_header(in, replay.header, frames)) return error = in.error, false;
    const size_t ships = static_cast<size_t>(replay.header.config.ships);
    in.state(replay.start, ships, "the opening state");
    // Each frame takes one byte a ship at least: a count the bytes cannot
    // hold is found before anything is allocated for it.
    if (in.error.empty() && frames > in.left / (ships + 14))
        in.fail("it says it holds " + std::to_string(frames) + " frames, more than its bytes can");
    // Frames are added one at a time, so memory grows with what has been read, and the first error
    // ends the loop.
    for (uint32_t i = 0; i < frames && in.error.empty(); ++i) {
        replay.frames.emplace_back();
        decode_frame(in, replay.frames.back(), ships, i);
    }
    char end[sizeof end_magic] = {};
    // The order of the tests matters: the length comes first, then the copy, whose `false` only
    // hands on to the comparison. The tag is looked at without moving the cursor, hence the step
    // over it by hand below.
    if (in.error.empty() && (in.left < sizeof end || (std::memcpy(end, in.p, sizeof end), false) ||
                             std::memcmp(end, end_magic, sizeof end) != 0))
        in.fail("it holds more than the " + std::to_string(frames) + " frames it says, or its end is missing");
    if (in.error.empty()) {
        in.p += sizeof end;
        in.left -= sizeof end;
        const uint32_t again = in.num<uint32_t>("the end");
        if (in.error.empty() && again != frames)
            in.fail("it says " + std::to_string(frames) + " frames at the start and " + std::to_string(again) +
                    " at the end");
        // The payload must be used up to the last byte; leftovers mean that it was not read as it
        // was written.
        if (in.error.empty() && in.left != 0) in.fail("it goes on past its end");
    }
    if (!in.error.empty()) return error = in.error, false;
    return true;
}

bool replay_decode(const uint8_t *data, size_t size, Replay &replay, std::string &error)
{
    // Nothing from an earlier replay may linger. After a failure the object can be partly filled
    // and should not be played.
    replay = Replay{};
    // The size test comes first: it makes the comparison and the two copies below stay inside the
    // data.
    if (size < outer_size || std::memcmp(data, file_magic, sizeof file_magic) != 0)
        return error = "not an arena replay (no ARENARPL at its start)", false;
    uint32_t version = 0;
    uint64_t payload_size = 0;
    // Copied rather than read through a pointer, since these places need not be aligned for their
    // types.
    std::memcpy(&version, data + 8, sizeof version);
    std::memcpy(&payload_size, data + 12, sizeof payload_size);
    // Format 1 lacked the burst rule; its battles are recorded again in seconds.
    if (version != replay_format_version)
        return error = "replay format " + std::to_string(version) +
                       (version > replay_format_version ? ", newer than" : ", older than") +
                       " the format this arena reads (" + std::to_string(replay_format_version) +
                       "): record the battle again",
               false;
    if (payload_size > max_payload)
        return error = "it says it unpacks to " + std::to_string(payload_size) + " bytes", false;

    // Unpacked in steps: the memory follows what the data gives, never only
    // what the header says.
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx *)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    std::string payload;
    ZSTD_inBuffer input{data + outer_size, size - outer_size, 0};
    // Any value but 0 will do: it makes the loop run once even when nothing follows the header, so
    // that case is reported as data that ends early.
    size_t rc = 1;
    // zstd returns 0 once a frame is complete and fully flushed. Until then the loop goes on even
    // with all input consumed, because output may still be waiting inside the decoder.
    while (input.pos < input.size || rc != 0) {
        const size_t at = payload.size();
        // Stops data that unpacks to more than it declared after at most one extra step; the size
        // comparison below the loop then reports it.
        if (at > payload_size) break;
        payload.resize(at + ZSTD_DStreamOutSize());
        ZSTD_outBuffer output{payload.data() + at, payload.size() - at, 0};
        rc = ZSTD_decompressStream(dctx.get(), &output, &input);
        // Cut back to what was really written, so that the next step appends directly behind it.
        payload.resize(at + output.pos);
        if (ZSTD_isError(rc)) return error = std::string("its data is damaged (") + ZSTD_getErrorName(rc) + ")", false;
        if (rc == 0 && input.pos < input.size) return error = "it goes on past its compressed data", false;
        // No input left, nothing produced and the frame still open: further rounds would bring no
        // progress.
        if (output.pos == 0 && input.pos == input.size && rc != 0)
            return error = "its compressed data ends early (truncated?)", false;
    }
    if (payload.size() != payload_size)
        return error = "it unpacks to " + std::to_string(payload.size()) + " bytes, not the " +
                       std::to_string(payload_size) + " it says",
               false;
    // `payload` lives until the decoding returns, and the replay holds copies, so nothing in it
    // points back here.
    return decode_payload(reinterpret_cast<const uint8_t *>(payload.data()), payload.size(), replay, error);
}

bool replay_read(const std::string &path, Replay &replay, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return error = "cannot read the replay " + path + ": " + std::strerror(errno), false;
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    // The decoder's message is only a reason, such as "it goes on past its end"; the path that
    // completes the sentence is added here.
    if (!replay_decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), replay, error))
        return error = "the replay " + path + " cannot be played: " + error, false;
    return true;
}

//----------------------------------------------------------------------------
// Differences
//----------------------------------------------------------------------------
static std::string value_text(const uint8_t *bytes, Kind kind)
{
    char text[48];
    if (kind == Kind::f32) {
        float f;
        std::memcpy(&f, bytes, sizeof f);
        uint32_t bits;
        std::memcpy(&bits, bytes, sizeof bits);
        // Nine significant digits tell any two different finite floats apart; the bits also
        // separate NaNs that print alike. 1.0 becomes "1 (0x3F800000)".
        std::snprintf(text, sizeof text, "%.9g (0x%08" PRIX32 ")", static_cast<double>(f), bits);
    } else if (kind == Kind::i32) {
        int32_t v;
        std::memcpy(&v, bytes, sizeof v);
        std::snprintf(text, sizeof text, "%" PRId32, v);
    } else {
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(bytes[0]));
    }
    return text;
}

// Every kind but u8 takes 4 bytes; a kind of another width has to be added here and in value_text.
static size_t field_size(Kind kind) { return kind == Kind::u8 ? 1 : 4; }

std::vector<ReplayField> replay_fields()
{
    std::vector<ReplayField> list;
    // Hands out the offset in TShipRec, not the one in the kept bytes.
    for (const Field &f : fields) list.push_back({f.name, f.offset, field_size(f.kind)});
    return list;
}

// Lists, in table order, the fields of one ship that differ, with both values as text. The shot
// counts are not looked at. An empty list means no difference, or a ship that one of the states
// does not have.
std::vector<FieldDiff> replay_diff_ship(const ReplayState &recorded, const ReplayState &played, int ship)
{
    std::vector<FieldDiff> diffs;
    // A negative number becomes a huge one here, so the single upper test below refuses it as
    // well.
    const auto s = static_cast<size_t>(ship);
    if (s >= recorded.records.size() || s >= played.records.size()) return diffs;
    const uint8_t *a = recorded.records[s].data(), *b = played.records[s].data();
    for (size_t k = 0; k < std::size(fields); ++k) {
        const Field &f = fields[k];
        const size_t at = kept_offset(f.offset);
        // Compares bytes, not numbers: 0.0 and -0.0 count as different, and a NaN equals itself
        // when its bits are the same. That is the same measure the hashes use.
        if (std::memcmp(a + at, b + at, field_size(f.kind)) == 0) continue;
        diffs.push_back({k, value_text(a + at, f.kind), value_text(b + at, f.kind)});
    }
    return diffs;
}
