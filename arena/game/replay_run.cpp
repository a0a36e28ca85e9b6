// replay_run.cpp - the running battle's replay: the recorder, which asks the
// battle for each frame's decisions and seals the state after it, and the
// check of a replayed battle, which names the first frame, ship and fields
// where it parts, with the plug-in call that last changed each field.
#include "replay_run.h"

#include "battle.h"     // the records, the shots, the decisions log
#include "call_watch.h" // the last call that changed a record byte

#include <openssl/evp.h> // SHA-256 of the plug-in files

#include <cstdio>     // the file to hash
#include <cstring>    // memcpy of the record bytes
#include <filesystem> // the file name of a path

//----------------------------------------------------------------------------
// The battle's state
//----------------------------------------------------------------------------
ReplayState replay_state_now()
{
    ReplayState s;
    const std::vector<TShipRec> &records = battle_records();
    s.records.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(&records[i]);
        std::memcpy(s.records[i].data(), bytes, 56);
        std::memcpy(s.records[i].data() + 56, bytes + offsetof(TShipRec, thrust), 4);
    }
    // The shots each weapon had after its step this frame: no weapon touches
    // another's, so they are the shots now, without calling get_wpcol again.
    for (int slot = 0; slot < SLOT_MAX; ++slot)
        s.shots[static_cast<size_t>(slot)] = battle_slot_loaded(slot) ? battle_stats().weapons[slot].shots : 0;
    return s;
}

static std::string sha256_of(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) EVP_DigestUpdate(ctx, buffer, n);
    std::fclose(f);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

ReplayPlugin replay_plugin_file(int place, const std::string &path)
{
    return {place, std::filesystem::path(path).filename().string(), path, sha256_of(path)};
}

//----------------------------------------------------------------------------
// Recording
//----------------------------------------------------------------------------
static Replay recording;
static FrameDecisions decided; // the battle writes each live frame's here

void replay_record_begin(const ReplayHeader &header)
{
    recording = Replay{};
    recording.header = header;
    recording.start = replay_state_now();
    battle_log_decisions(&decided);
}

void replay_record_frame()
{
    const int frame = static_cast<int>(recording.frames.size()) + 1;
    ReplayFrame f;
    f.decided = decided;
    replay_seal_frame(f, replay_state_now(),
                      recording.header.every_state || frame % recording.header.keyframe_every == 0);
    recording.frames.push_back(std::move(f));
}

bool replay_record_finish(const std::string &path, std::string &error)
{
    battle_log_decisions(nullptr);
    // The last frame is a keyframe too: a parting after the last interval
    // is named with its fields.
    if (!recording.frames.empty() && !recording.frames.back().has_state)
        replay_seal_frame(recording.frames.back(), replay_state_now(), true);
    const bool ok = replay_write(path, recording, error);
    recording = Replay{};
    return ok;
}

//----------------------------------------------------------------------------
// Checking
//----------------------------------------------------------------------------
static std::string parted_message(const Replay &replay, int frame, const ReplayState &kept, const ReplayState &now,
                                  const ReplayCheck &check)
{
    std::string m = "parts from its recording at frame " + std::to_string(check.parted_at);
    if (frame == check.parted_at)
        m += frame == 0 ? ", the opening:\n" : ":\n";
    else
        m += "; the records at frame " + std::to_string(frame) + ", the next the recording keeps (every " +
             std::to_string(replay.header.keyframe_every) + " frames; --record-states keeps them all):\n";
    for (size_t k = 0; k < check.ships.size(); ++k) {
        const int ship = check.ships[k];
        const std::vector<FieldDiff> diffs = replay_diff_ship(kept, now, ship);
        if (diffs.empty()) m += "  ship " + std::to_string(ship + 1) + ": its record differed, but agrees again here\n";
        for (const FieldDiff &d : diffs) {
            m += "  ship " + std::to_string(ship + 1) + " " + replay_fields()[d.field].name + ": recorded " +
                 d.recorded + ", played " + d.played;
            const std::string &call = check.calls[k][d.field];
            m += call.empty() ? "\n" : "\n    last changed by " + call + "\n";
        }
    }
    if (check.shots) {
        for (int slot = 0; slot < SLOT_MAX; ++slot) {
            const auto s = static_cast<size_t>(slot);
            if (kept.shots[s] == now.shots[s]) continue;
            m += std::string("  ") + weapon_name(slot) + "'s shots in flight: recorded " +
                 std::to_string(kept.shots[s]) + ", played " + std::to_string(now.shots[s]) + "\n";
        }
    }
    return m;
}

bool replay_check(const Replay &replay, int frame, ReplayCheck &check)
{
    if (frame < 0 || frame > static_cast<int>(replay.frames.size())) return true;
    const ReplayState now = replay_state_now();
    ReplayFrame played;
    replay_seal_frame(played, now, false);
    ReplayFrame opening;
    if (frame == 0) replay_seal_frame(opening, replay.start, true);
    const ReplayFrame &kept = frame == 0 ? opening : replay.frames[static_cast<size_t>(frame - 1)];

    if (check.parted_at < 0) {
        if (played.ship_hashes == kept.ship_hashes && played.shots_hash == kept.shots_hash) return true;
        check.parted_at = frame;
        for (size_t i = 0; i < played.ship_hashes.size() && i < kept.ship_hashes.size(); ++i) {
            if (played.ship_hashes[i] == kept.ship_hashes[i]) continue;
            check.ships.push_back(static_cast<int>(i));
            std::vector<std::string> calls;
            for (const ReplayField &f : replay_fields())
                calls.push_back(call_watch_last_change(static_cast<int>(i), f.offset, f.size));
            check.calls.push_back(std::move(calls));
        }
        check.shots = played.shots_hash != kept.shots_hash;
    }
    if (!kept.has_state) return true;
    check.message = parted_message(replay, frame, kept.state, now, check);
    return false;
}
