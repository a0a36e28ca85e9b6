// playback.cpp - replays on the command line: the recording's header, the
// replay opened and its plug-in files compared with the ones found, and the
// verdict of each frame's check.
#include "playback.h"

#include "battle.h"            // the plug-in files by place, a frame replayed
#include "gl_null.h"           // a seek draws nothing
#include "host_clock.h"        // a tournament battle's pinned time of day
#include "shiprec.h"           // the contract's version
#include "tournament.h"        // a report's battle played again
#include "tournament_report.h" // the report read back, a row's text
#include "weapon_facts.h"      // the burst rule the header keeps

#include <algorithm>  // find_if: a weapon's file where it is
#include <cstdio>     // the messages
#include <filesystem> // is the recorded extra weapon there?

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Recording
//----------------------------------------------------------------------------
static const char *layout_name(Layout l) { return l == Layout::ring ? "ring" : "spread"; }
// Any value other than `cycle` reads as "spawn". playback_header puts the word behind --loadout in
// the header's options text.
static const char *loadout_name(Loadout l) { return l == Loadout::cycle ? "cycle" : "spawn"; }

// The plug-in files of the battle `o` plays, by place.
static std::vector<std::pair<int, std::string>> plugin_paths(const Options &o)
{
    std::vector<std::pair<int, std::string>> paths;
    // Place -1 is the ship; the weapons follow from 0. An extra weapon replaces only the
    // SLOT_RAPID entry, and its path is used as given, not looked up in the plug-in folder.
    for (int place = -1; place < SLOT_COUNT; ++place)
        paths.emplace_back(place, place == SLOT_RAPID && !o.extra_weapon.empty()
                                      ? o.extra_weapon
                                      : o.plugins + "/" + battle_plugin_file(place));
    return paths;
}

// The place of the weapon the host paces as a burst, -1 for none.
static int burst_place()
{
    // The first weapon marked as a burst wins. The search runs to SLOT_MAX, past the SLOT_COUNT
    // places that plugin_paths lists.
    for (int slot = 0; slot < SLOT_MAX; ++slot)
        if (weapon_facts[slot].burst) return slot;
    return -1;
}

// What every recording's header holds of this arena and the battle.
static ReplayHeader header_of(const BattleConfig &config, int64_t time_of_day, int frame_ms, bool every_state)
{
    // `options` and `plugins` stay empty here. The two callers fill them, since a command-line
    // battle and a tournament's battle describe themselves differently and take their files from
    // different lists.
    ReplayHeader h;
    h.arena_version = PLUGINS_VERSION;
    h.contract_version = SHIPREC_CONTRACT_VERSION;
    h.time_of_day = time_of_day;
    h.config = config;
    h.burst_place = burst_place();
    h.burst_shield_frames = burst_facts.shield_frames;
    h.frame_ms = frame_ms;
    h.every_state = every_state;
    return h;
}

ReplayHeader playback_header(const Options &o, const BattleConfig &config, int64_t time_of_day)
{
    ReplayHeader h = header_of(config, time_of_day, o.frame_ms, o.record_states);
    // Text for people: playback_open prints it but takes the battle's settings from `config`. Four
    // ships with seed 7 start it as "--ships 4 --seed 7 --layout ...".
    h.options = "--ships " + std::to_string(config.ships) + " --seed " + std::to_string(config.seed) + " --layout " +
                layout_name(config.layout) + " --loadout " + loadout_name(config.loadout) + " --spawn-shield " +
                std::to_string(config.spawn_shield_frames) + " --frame-ms " + std::to_string(o.frame_ms);
    // Only the file name goes into the text. playback_open finds the weapon through its entry in
    // `plugins`, not through this.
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
    // A reference, not a copy: the paths the search below writes into replay.header.plugins are
    // seen through `h` when the files are compared.
    const ReplayHeader &h = replay.header;
    // The recorded values overwrite whatever the command line said, because the recorded frames
    // fit only the battle they were made in.
    o.ships = h.config.ships;
    o.seed = h.config.seed;
    o.seed_given = true;
    o.layout = h.config.layout;
    o.loadout = h.config.loadout;
    o.spawn_shield = h.config.spawn_shield_frames;
    o.frame_ms = h.frame_ms;
    // The weapon in Drusk's place, when the recording had another.
    for (const ReplayPlugin &p : h.plugins) {
        // Three cases need no search: another place, the usual file in this place, or an
        // --extra-weapon already given, which wins over the recorded one.
        if (p.place != SLOT_RAPID || p.file == battle_plugin_file(SLOT_RAPID) || !o.extra_weapon.empty()) continue;
        std::error_code ec;
        // The recorded path comes first, then the same file name in the plug-in folder. With the
        // error_code a missing or unreadable path counts as no file instead of throwing.
        o.extra_weapon = fs::is_regular_file(p.path, ec) ? p.path : o.plugins + "/" + p.file;
        if (!fs::is_regular_file(o.extra_weapon, ec)) {
            std::fprintf(stderr,
                         "arena: the replay %s plays the weapon %s in Drusk's place: not at %s nor in %s "
                         "(give it with --extra-weapon P)\n",
                         o.replay.c_str(), p.file.c_str(), p.path.c_str(), o.plugins.c_str());
            return 2;
        }
    }
    // The fifth and sixth places (a tournament's weapons from elsewhere), by
    // file name: beside --extra-weapon P, in the plug-in folder, else where
    // recorded (another build plays its own files, found the first two ways).
    for (ReplayPlugin &p : replay.header.plugins) {
        // Places below SLOT_EXTRA are covered by plugin_paths, so only a tournament's added
        // weapons are searched for here.
        if (p.place < SLOT_EXTRA) continue;
        std::vector<std::string> where;
        if (!o.extra_weapon.empty()) where.push_back((fs::path(o.extra_weapon).parent_path() / p.file).string());
        where.push_back(o.plugins + "/" + p.file);
        where.push_back(p.path);
        std::error_code ec;
        // find_if stops at the first candidate that is a regular file, so the order of `where` is
        // the order of preference.
        const auto found =
            std::find_if(where.begin(), where.end(), [&](const std::string &w) { return fs::is_regular_file(w, ec); });
        if (found != where.end()) {
            // The path found replaces the recorded one in the header. The comparison below and
            // playback_load_extras both read it from there, so this must be done before either.
            p.path = *found;
            continue;
        }
        // `path` still holds the recorded location, as nothing was found to replace it. Places
        // count from 0 in the code and from 1 in messages: place 4 is printed as 5.
        std::fprintf(stderr,
                     "arena: the replay %s plays the weapon %s in place %d: not beside --extra-weapon, in %s nor "
                     "at %s\n",
                     o.replay.c_str(), p.file.c_str(), p.place + 1, o.plugins.c_str(), p.path.c_str());
        return 2;
    }
    // A tournament's recording keeps Drusk in its place: --extra-weapon only
    // said where its weapons from elsewhere are.
    const bool drusk_recorded = std::any_of(h.plugins.begin(), h.plugins.end(), [](const ReplayPlugin &p) {
        return p.place == SLOT_RAPID && p.file == battle_plugin_file(SLOT_RAPID);
    });
    const bool extras =
        std::any_of(h.plugins.begin(), h.plugins.end(), [](const ReplayPlugin &p) { return p.place >= SLOT_EXTRA; });
    // This has to wait until the search above has used the option's folder, and must come before
    // plugin_paths, which would otherwise list the extra weapon in Drusk's place and compare the
    // wrong file.
    if (drusk_recorded && extras) o.extra_weapon.clear();
    // The burst rule belongs to the host, not to a plug-in file, so the hashes below cannot show a
    // change in it. The difference is announced and the replay still opens.
    if (h.burst_place != burst_place() || h.burst_shield_frames != burst_facts.shield_frames)
        std::printf("arena: replay: recorded with the burst in place %d shielding its thrower %d frames, this arena "
                    "paces place %d for %d: it will part\n",
                    h.burst_place, h.burst_shield_frames, burst_place(), burst_facts.shield_frames);
    std::printf("arena: replay %s: %zu frames, recorded by arena %s: %s\n", o.replay.c_str(), replay.frames.size(),
                h.arena_version.c_str(), h.options.c_str());
    if (h.arena_version != PLUGINS_VERSION)
        std::printf("arena: replay: recorded by arena %s, played by %s: the host's own rules may differ\n",
                    h.arena_version.c_str(), PLUGINS_VERSION);
    // Other builds play on: where they part from the recording is the point.
    int differ = 0;
    // plugin_paths stops at SLOT_COUNT, so the weapons of the later places are added from the
    // header with the paths just found.
    std::vector<std::pair<int, std::string>> paths = plugin_paths(o);
    for (const ReplayPlugin &p : h.plugins)
        if (p.place >= SLOT_EXTRA) paths.emplace_back(p.place, p.path);
    for (const auto &[place, path] : paths) {
        const ReplayPlugin found = replay_plugin_file(place, path);
        for (const ReplayPlugin &p : h.plugins) {
            // Files are compared by content, so a moved or renamed file with the same bytes passes
            // without a message. A place the header does not list is not compared.
            if (p.place != place || p.sha256 == found.sha256) continue;
            std::printf("arena: replay: %s is not the build recorded (%s %.12s, recorded %s %.12s)\n", path.c_str(),
                        found.file.c_str(), found.sha256.empty() ? "unreadable" : found.sha256.c_str(), p.file.c_str(),
                        p.sha256.c_str());
            ++differ;
        }
    }
    // A count above zero does not change the result: the function returns 0 and the replay can be
    // played.
    if (differ) std::printf("arena: replay: playing on against %d other build%s\n", differ, differ == 1 ? "" : "s");
    return 0;
}

int playback_load_extras(const Replay &replay)
{
    for (const ReplayPlugin &p : replay.header.plugins) {
        std::string error;
        // The left side skips the ordinary places, and battle_load_extra runs only for the rest.
        // The first weapon that fails to load ends the loop with 2; those loaded before it are not
        // unloaded here.
        if (p.place < SLOT_EXTRA || battle_load_extra(p.path, error, p.place)) continue;
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 2;
    }
    return 0;
}

//----------------------------------------------------------------------------
// A tournament's battle, played again
//----------------------------------------------------------------------------
// The plug-in files a tournament's battle plays, by place.
static std::vector<std::pair<int, std::string>> battle_paths(const TournamentSetup &s, const PlannedBattle &b)
{
    std::vector<std::pair<int, std::string>> paths;
    for (int place = -1; place < SLOT_COUNT; ++place)
        paths.emplace_back(place, s.plugins + "/" + battle_plugin_file(place));
    // tournament_extra_libraries gives path before place, the reverse of the pairs in this list,
    // hence the swap.
    for (const auto &[path, place] : tournament_extra_libraries(s, b)) paths.emplace_back(place, path);
    return paths;
}

// The files that differ from those the report was played with, by their SHA-256.
static int report_files_differ(const TournamentReport &r, const std::vector<std::pair<int, std::string>> &paths)
{
    int differ = 0;
    for (const auto &[place, path] : paths) {
        const ReplayPlugin found = replay_plugin_file(place, path);
        for (const auto &[file, sha256] : r.plugins) {
            // The report's entries hold a file name and a hash but no place, so files are matched
            // by name. One the report does not list passes without a message.
            if (file != found.file || sha256 == found.sha256) continue;
            std::printf("arena: battle: %s is not the file the report was played with (%.12s, then %.12s)\n",
                        path.c_str(), found.sha256.empty() ? "unreadable" : found.sha256.c_str(), sha256.c_str());
            ++differ;
        }
    }
    return differ;
}

int playback_report_battle(const Options &o)
{
    std::error_code ec;
    // The report may be named by its folder or by a file inside it; for a file, its parent folder
    // is read.
    const fs::path dir = fs::is_directory(o.replay, ec) ? fs::path(o.replay) : fs::path(o.replay).parent_path();
    TournamentReport r;
    std::string error;
    if (!report_read_tournament(dir.string(), r, error)) {
        std::fprintf(stderr, "arena: --battle: %s\n", error.c_str());
        return 2;
    }
    const BattleRow *row = nullptr;
    // The row is looked up by its own index, not by its position in the report, so the rows need
    // not be complete or in order.
    for (const BattleRow &x : r.rows)
        if (x.index == o.battle) row = &x;
    // The plan is a function of the settings alone: battle N of it is the
    // battle the worker played, its seed, ships, sides and weapon places.
    TournamentSetup s = r.setup;
    // `s` is a copy, so these changes leave the settings in the report as they were read.
    s.draw = false;
    if (o.plugins_given) s.plugins = o.plugins;
    const std::vector<PlannedBattle> plan = tournament_plan(s);
    const auto n = static_cast<size_t>(o.battle);
    // The bound is tested before plan[n] is read. A negative battle number is caught too: cast to
    // size_t, -1 becomes the largest value and lies beyond any plan.
    if (!row || n >= plan.size()) {
        std::fprintf(stderr, "arena: --battle: the report in %s holds no battle %d (%zu rows of %zu planned)\n",
                     dir.c_str(), o.battle, r.rows.size(), plan.size());
        return 2;
    }
    const PlannedBattle &b = plan[n];
    // The row and the plan must describe the same battle. Without this check, a report whose rows
    // do not fit its settings would have a different battle played and its result reported as a
    // mismatch.
    if (row->duel != b.duel || row->seed != b.seed || row->ships != b.ships || row->side0 != b.side0 ||
        row->side1 != b.side1 || row->frames != s.frames) {
        std::fprintf(stderr, "arena: --battle: battle %d of %s is not the battle its settings plan\n", o.battle,
                     dir.c_str());
        return 2;
    }
    if (r.version != PLUGINS_VERSION)
        std::printf("arena: battle: the report was played by arena %s, this is %s: the host's rules may differ\n",
                    r.version.c_str(), PLUGINS_VERSION);
    const std::vector<std::pair<int, std::string>> paths = battle_paths(s, b);
    // Differing files are only announced. Whether they matter shows in the comparison of the rows
    // at the end.
    report_files_differ(r, paths);
    std::printf("arena: battle %d of %s: %s, seed %llu, %d ships, %d frames\n", o.battle, dir.c_str(),
                b.duel ? "a duel" : "free-for-all", static_cast<unsigned long long>(b.seed), b.ships, s.frames);

    // Recorded as any battle is: the header, each frame, the end before the
    // plug-ins unload.
    bool recorded = o.record.empty();
    const BattleWatch record = [&](int frame, const BattleConfig &config) {
        // Frame 0 is the state before play: it starts the recording and adds no frame. With
        // s.frames at 3, the calls 0 to 3 give one header, three frames, and the finish on call 3.
        if (frame == 0) {
            // The time of day is derived from the battle's seed, not read from the clock, so it is
            // the same whenever the battle is played again.
            ReplayHeader h = header_of(config, host_clock_time_of_day(b.seed), s.frame_ms, o.record_states);
            h.options = tournament_command(s) + " (battle " + std::to_string(o.battle) + ")";
            for (const auto &[place, path] : paths) h.plugins.push_back(replay_plugin_file(place, path));
            replay_record_begin(h);
            return;
        }
        replay_record_frame();
        if (frame == s.frames) recorded = replay_record_finish(o.record, error);
    };
    BattleRow played;
    // A null watch means nothing is recorded; the battle is played and its row filled in either
    // way.
    if (!tournament_play(s, b, played, error, o.record.empty() ? nullptr : &record)) {
        std::fprintf(stderr, "arena: --battle: %s\n", error.c_str());
        return 2;
    }
    if (!recorded) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 2;
    }
    if (!o.record.empty())
        std::printf("arena: replay %s (arena --replay %s plays it)\n", o.record.c_str(), o.record.c_str());
    // The rows are compared as report text, so a difference that report_row_text does not print
    // does not count.
    const std::string want = report_row_text(*row), got = report_row_text(played);
    if (want == got) {
        std::printf("arena: battle %d played as the report says: %s\n", o.battle, got.c_str());
        return 0;
    }
    std::printf("arena: battle %d differs from the report:\n  report: %s\n  played: %s\n", o.battle, want.c_str(),
                got.c_str());
    return 1;
}

int playback_export_raw(const Options &o, const Replay &replay)
{
    std::string error;
    // The last argument asks for the unpacked form.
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
    // --frames can only shorten a replay. Of 600 recorded frames, --frames 200 plays 200, while 0
    // or 900 plays all 600.
    return o.frames > 0 && o.frames < recorded ? o.frames : recorded;
}

bool playback_check(const Options &o, const Replay &replay, int frame, ReplayCheck &check)
{
    // `check` is the caller's and is passed again for later frames; playback_verdict reads from it
    // what was learned of a parting.
    if (replay_check(replay, frame, check)) return true;
    std::printf("\narena: the replay %s %s", o.replay.c_str(), check.message.c_str());
    return false;
}

int playback_seek(const Options &o, const Replay &replay, int from, int to, ReplayCheck &check)
{
    gl_null_set(true);
    int frame = from;
    for (; frame <= to; ++frame) {
        // Frames count from 1 and the vector from 0, so frame 1 plays frames[0]. `from` must be at
        // least 1 and `to` at most the number of recorded frames.
        battle_replay_frame(replay.frames[static_cast<size_t>(frame - 1)].decided);
        if (!playback_check(o, replay, frame, check)) break;
    }
    // A parting leaves the loop with break, not return, so drawing is switched back on in both
    // cases.
    gl_null_set(false);
    // A finished loop leaves `frame` one past `to`: seeking 10 to 12 returns 13. A parting at 11
    // stops with `frame` at 11, which gives -1. With `from` beyond `to` nothing is played and
    // `from` comes back.
    return frame <= to ? -1 : frame;
}

int playback_verdict(const Options &o, const Replay &replay, int frames, const ReplayCheck &check)
{
    // A negative parted_at means no parting was seen in the frames played; it says nothing of
    // frames left out by stopping early.
    if (check.parted_at < 0) {
        const std::string early = frames < static_cast<int>(replay.frames.size())
                                      ? " (stopped early, of " + std::to_string(replay.frames.size()) + ")"
                                      : "";
        std::printf("arena: replay: %d frame%s played as recorded%s\n", frames, frames == 1 ? "" : "s", early.c_str());
        return 0;
    }
    // A message means playback_check has already printed the parting, so only the exit code is
    // left to give.
    if (!check.message.empty()) return 1;
    // Here a parting was noticed but play ended before a message named it, so the frame, the ships
    // and the shots are printed as far as they are known.
    std::printf("\narena: the replay %s parts from its recording at frame %d (ships:", o.replay.c_str(),
                check.parted_at);
    for (int ship : check.ships) std::printf(" %d", ship + 1);
    std::printf("%s); the records after it are not kept in the file\n", check.shots ? ", shots in flight" : "");
    return 1;
}
