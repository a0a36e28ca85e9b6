// replay.h - a battle's replay file: the battle's options and plug-in files,
// what the host decided each frame (battle_types.h: FrameDecisions), a hash
// per frame of the state the plug-ins made of it, and that state whole at
// keyframes. Little-endian, versioned, compressed with zstd; the layout is in
// docs/replay-format.md. Plain data and bytes only: no battle, no GL, so the
// fuzzer and the tests take it alone.
#pragma once

#include "battle_types.h" // BattleConfig, FrameDecisions, SLOT_MAX

#include <array>   // a record's bytes, the shots by place
#include <cstddef> // size_t
#include <cstdint> // fixed-width fields
#include <string>  // names, messages
#include <vector>  // ships, frames

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
inline constexpr uint32_t replay_format_version = 2;
// A record's bytes a replay keeps: 0-55 (position to reload) and the inputs
// at 104-107; the weapons pointer and the unused block are the host's own.
inline constexpr size_t replay_record_bytes = 60;
inline constexpr int replay_default_keyframe_every = 60;

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// A plug-in file that played: its place (-1: the ship, else a weapon slot),
// its file name, where it was loaded from, and its SHA-256 in hexadecimal.
struct ReplayPlugin {
    int place = -1;
    std::string file;
    std::string path;
    std::string sha256;
};

struct ReplayHeader {
    std::string arena_version;
    uint32_t contract_version = 0; // SHIPREC_CONTRACT_VERSION it was built against
    int64_t time_of_day = 0;       // ms after midnight the ship plug-in read while loading
    BattleConfig config;
    // The host's burst rule the battle was played under: the weapon place it
    // paces (-1: none) and the frames its thrower is spared its own
    // fragments. A player without the arena's tables takes them from here.
    int burst_place = -1;
    int burst_shield_frames = 0;
    int frame_ms = 16; // the battle's nominal frame time (the HUD, the video)
    int keyframe_every = replay_default_keyframe_every;
    bool every_state = false;
    std::string options; // the command line's battle options, for people
    std::vector<ReplayPlugin> plugins;
};

// The state the plug-ins made: every ship's record bytes and each weapon
// place's shots in flight (get_wpcol, 0 where no weapon plays).
struct ReplayState {
    std::vector<std::array<uint8_t, replay_record_bytes>> records;
    std::array<int32_t, SLOT_MAX> shots{};
};

struct ReplayFrame {
    FrameDecisions decided;
    std::vector<uint32_t> ship_hashes; // by ship, of its record bytes
    uint32_t shots_hash = 0;
    bool has_state = false; // a keyframe, or every frame under --record-states
    ReplayState state;
};

struct Replay {
    ReplayHeader header;
    ReplayState start; // after the spawn, before frame 1
    std::vector<ReplayFrame> frames;
};

// A field of TShipRec a replay keeps: its name, offset and size.
struct ReplayField {
    const char *name;
    size_t offset, size;
};

// A field of a ship's record that differs between two states.
struct FieldDiff {
    size_t field = 0; // in replay_fields()
    std::string recorded, played;
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// The 32-bit FNV-1a hash of `size` bytes.
uint32_t replay_hash(const uint8_t *bytes, size_t size);

// The hash of the shots by place, as little-endian 32-bit counts.
uint32_t replay_shots_hash(const std::array<int32_t, SLOT_MAX> &shots);

// Fills a frame's hashes from `state`, and keeps the state when `keep`.
void replay_seal_frame(ReplayFrame &frame, const ReplayState &state, bool keep);

// The file's bytes for `replay`.
std::string replay_encode(const Replay &replay);

// The same replay with its payload left unpacked (magic ARENARAW), for a
// player built without zstd.
std::string replay_encode_raw(const Replay &replay);

// Reads the file's bytes into `replay`; false with what is wrong in `error`.
bool replay_decode(const uint8_t *data, size_t size, Replay &replay, std::string &error);

// Writes and reads a replay file; the messages name the file.
// `raw` writes the unpacked form (replay_encode_raw).
bool replay_write(const std::string &path, const Replay &replay, std::string &error, bool raw = false);
bool replay_read(const std::string &path, Replay &replay, std::string &error);

// The fields a replay keeps, in record order.
std::vector<ReplayField> replay_fields();

// The fields of ship `ship` that differ between two states, in record order.
std::vector<FieldDiff> replay_diff_ship(const ReplayState &recorded, const ReplayState &played, int ship);
