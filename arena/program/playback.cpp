// playback.cpp - replays on the command line: the recording's header, the
// replay opened and its plug-in files compared with the ones found, and the
// verdict of each frame's check.
#include "playback.h"

#include "battle.h"  // the plug-in files by place
#include "shiprec.h" // the contract's version

#include <cstdio>     // the messages
#include <filesystem> // is the recorded extra weapon there?

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Recording
//----------------------------------------------------------------------------
static const char *layout_name(Layout l) { return l == Layout::ring ? "ring" : "spread"; }
static const char *loadout_name(Loadout l) { return l == Loadout::cycle ? "cycle" : "spawn"; }

// The plug-in files of the battle `o` plays, by place.
static std::vector<std::pair<int, std::string>> plugin_paths(const Options &o)
{
    std::vector<std::pair<int, std::string>> paths;
    for (int place = -1; place < SLOT_COUNT; ++place)
        paths.emplace_back(place, place == SLOT_RAPID && !o.extra_weapon.empty()
                                      ? o.extra_weapon
                                      : o.plugins + "/" + battle_plugin_file(place));
    return paths;
}

ReplayHeader playback_header(const Options &o, const BattleConfig &config, int64_t time_of_day)
{
    ReplayHeader h;
    h.arena_version = PLUGINS_VERSION;
    h.contract_version = SHIPREC_CONTRACT_VERSION;
    h.time_of_day = time_of_day;
    h.config = config;
    h.frame_ms = o.frame_ms;
    h.every_state = o.record_states;
    h.options = "--ships " + std::to_string(config.ships) + " --seed " + std::to_string(config.seed) + " --layout " +
                layout_name(config.layout) + " --loadout " + loadout_name(config.loadout) + " --spawn-shield " +
                std::to_string(config.spawn_shield_frames) + " --frame-ms " + std::to_string(o.frame_ms);
    if (!o.extra_weapon.empty()) h.options += " --extra-weapon " + fs::path(o.extra_weapon).filename().string();
    for (const auto &[place, path] : plugin_paths(o)) h.plugins.push_back(replay_plugin_file(place, path));
    return h;
}

//----------------------------------------------------------------------------
// Playing back
//----------------------------------------------------------------------------
int playback_open(Options &o, Replay &replay)
{
    std::string error;
    if (!replay_read(o.replay, replay, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 2;
    }
    const ReplayHeader &h = replay.header;
    o.ships = h.config.ships;
    o.seed = h.config.seed;
    o.seed_given = true;
    o.layout = h.config.layout;
    o.loadout = h.config.loadout;
    o.spawn_shield = h.config.spawn_shield_frames;
    o.frame_ms = h.frame_ms;
    // The weapon in Drusk's place, when the recording had another.
    for (const ReplayPlugin &p : h.plugins) {
        if (p.place != SLOT_RAPID || p.file == battle_plugin_file(SLOT_RAPID) || !o.extra_weapon.empty()) continue;
        std::error_code ec;
        o.extra_weapon = fs::is_regular_file(p.path, ec) ? p.path : o.plugins + "/" + p.file;
        if (!fs::is_regular_file(o.extra_weapon, ec)) {
            std::fprintf(stderr,
                         "arena: the replay %s plays the weapon %s in Drusk's place: not at %s nor in %s "
                         "(give it with --extra-weapon P)\n",
                         o.replay.c_str(), p.file.c_str(), p.path.c_str(), o.plugins.c_str());
            return 2;
        }
    }
    std::printf("arena: replay %s: %zu frames, recorded by arena %s: %s\n", o.replay.c_str(), replay.frames.size(),
                h.arena_version.c_str(), h.options.c_str());
    if (h.arena_version != PLUGINS_VERSION)
        std::printf("arena: replay: recorded by arena %s, played by %s: the host's own rules may differ\n",
                    h.arena_version.c_str(), PLUGINS_VERSION);
    // Other builds play on: where they part from the recording is the point.
    int differ = 0;
    for (const auto &[place, path] : plugin_paths(o)) {
        const ReplayPlugin found = replay_plugin_file(place, path);
        for (const ReplayPlugin &p : h.plugins) {
            if (p.place != place || p.sha256 == found.sha256) continue;
            std::printf("arena: replay: %s is not the build recorded (%s %.12s, recorded %s %.12s)\n", path.c_str(),
                        found.file.c_str(), found.sha256.empty() ? "unreadable" : found.sha256.c_str(), p.file.c_str(),
                        p.sha256.c_str());
            ++differ;
        }
    }
    if (differ) std::printf("arena: replay: playing on against %d other build%s\n", differ, differ == 1 ? "" : "s");
    return 0;
}

int playback_export_raw(const Options &o, const Replay &replay)
{
    std::string error;
    if (!replay_write(o.export_raw, replay, error, true)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 2;
    }
    std::printf("arena: replay %s written unpacked to %s\n", o.replay.c_str(), o.export_raw.c_str());
    return 0;
}

int playback_frames(const Options &o, const Replay &replay)
{
    const int recorded = static_cast<int>(replay.frames.size());
    return o.frames > 0 && o.frames < recorded ? o.frames : recorded;
}

bool playback_check(const Options &o, const Replay &replay, int frame, ReplayCheck &check)
{
    if (replay_check(replay, frame, check)) return true;
    std::printf("\narena: the replay %s %s", o.replay.c_str(), check.message.c_str());
    return false;
}

int playback_verdict(const Options &o, const Replay &replay, int frames, const ReplayCheck &check)
{
    if (check.parted_at < 0) {
        std::printf("arena: replay: %d frame%s played as recorded%s\n", frames, frames == 1 ? "" : "s",
                    frames < static_cast<int>(replay.frames.size()) ? " (stopped early by --frames)" : "");
        return 0;
    }
    if (!check.message.empty()) return 1;
    std::printf("\narena: the replay %s parts from its recording at frame %d (ships:", o.replay.c_str(),
                check.parted_at);
    for (int ship : check.ships) std::printf(" %d", ship + 1);
    std::printf("%s); the records after it are not kept in the file\n", check.shots ? ", shots in flight" : "");
    return 1;
}
