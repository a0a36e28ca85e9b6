// main.cpp - the arena: a battle of ships driven by the five plug-ins, in a
// window where a display is available (SDL2) or headless (EGL surfaceless),
// where it writes pictures and a summary.
//
// The order of start-up matters: the OpenGL context is made current first,
// because the ship and rocket plug-ins upload their textures while they load.
#include "battle.h"     // the game
#include "call_watch.h" // under a replay: the call that last changed each field
#include "ending.h"     // a signal, or a plug-in calling exit
#include "gl_context.h" // the headless context
#include "host_clock.h" // the ship plug-in's seed from the host's
#include "options.h"    // the command line
#include "playback.h"   // --record, --replay
#include "picture.h"    // read-back, PNG, contact sheet
#include "reload.h"     // --reload, --extra-weapon
#include "report.h"     // table, progress, summary, timing
#include "tournament.h" // --tournament, --duels, --merge-reports
#include "video.h"      // the battle as a video
#include "view.h"       // camera, HUD
#ifdef ARENA_HAVE_WINDOW
#include "window.h" // SDL2
#endif

#include <GL/gl.h> // glFinish: a frame's time includes its drawing

#include <algorithm>  // min, clamp
#include <cerrno>     // the reason a file cannot be written
#include <chrono>     // the host's own frame timing
#include <cstdio>     // the messages
#include <cstdlib>    // getenv, unsetenv
#include <cstring>    // strerror, strsignal
#include <filesystem> // the picture folder
#include <string>     // messages, paths
#include <unistd.h>   // isatty: a progress bar on a terminal

#ifndef ARENA_RECONFIGURE
#define ARENA_RECONFIGURE "cmake -S <source folder> -B <build folder>"
#endif

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Both runs
//----------------------------------------------------------------------------
static double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

static BattleConfig battle_config(const Options &o, int human)
{
    BattleConfig c;
    c.ships = o.ships;
    c.seed = o.seed;
    c.layout = o.layout;
    c.loadout = o.loadout;
    c.human_ship = human;
    c.spawn_shield_frames = o.spawn_shield;
    return c;
}

// The extra weapon in Drusk's place and the watch for replaced plug-ins,
// once the battle has spawned its ships.
static int start_plugin_options(const Options &o)
{
    std::string error;
    if (!o.extra_weapon.empty() && !reload_extra_weapon(o.extra_weapon, SLOT_RAPID, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
    } else if (o.reload && !reload_watch(o.plugins, error)) {
        std::fprintf(stderr, "arena: --reload: %s\n", error.c_str());
    } else {
        return 0;
    }
    reload_stop();
    return 2;
}

// A recording's file written, once the battle's last frame is played.
static int finish_recording(const Options &o)
{
    if (o.record.empty()) return 0;
    std::string error;
    if (!replay_record_finish(o.record, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    std::printf("arena: replay %s: %d frames, %llu bytes (arena --replay %s plays it back)\n", o.record.c_str(),
                battle_stats().frame, static_cast<unsigned long long>(fs::file_size(o.record, ec)), o.record.c_str());
    return 0;
}

// The battle started: its recording begun, or its replay's opening checked
// (false: it parted already, the parting printed).
static bool begin_replay(const Options &o, const Replay *replay, const BattleConfig &config, int64_t time_of_day,
                         ReplayCheck &check)
{
    if (!o.record.empty()) replay_record_begin(playback_header(o, config, time_of_day));
    if (!replay) return true;
    call_watch_changes(true);
    return playback_check(o, *replay, 0, check);
}

// Crashes, _exit and hangs in plug-in code named from here on; a hang
// bounded by --call-timeout, by default 10 s headless and 30 s in a window
// (where a display server that stalls may hold a plug-in's drawing).
static void guard_calls(const Options &o, bool windowed)
{
    ending_guard_calls(o.call_timeout >= 0.0 ? o.call_timeout : windowed ? 30.0 : 10.0);
}

static int load_or_report(const Options &o, int64_t ship_time_of_day)
{
    std::string error;
    if (battle_load(o.plugins, ship_time_of_day, error)) return 0;
    std::fprintf(stderr, "arena: %s\n", error.c_str());
    return 2;
}

// A battle a signal stopped, after its frame: the plug-ins closed, the
// reload copies removed, the video closed; no pictures or summary.
static int stopped_by_signal(const Options &o)
{
    std::printf("\narena: %s: the battle stopped at frame %d\n", strsignal(ending_signal()), battle_stats().frame);
    finish_recording(o);
    std::string error;
    video_close(error);
    battle_unload();
    reload_stop();
    return 1;
}

//----------------------------------------------------------------------------
// Headless
//----------------------------------------------------------------------------

// What a headless battle keeps from frame to frame for its outputs.
struct HeadlessRun {
    int width = 0, height = 0, frames = 0;
    fs::path out; // the picture folder
    // The contact sheet: half-size tiles, three to a row, so the HUD's text
    // stays readable.
    int columns = 0, thumb_w = 0, thumb_h = 0;
    Picture sheet;
    int next_thumb = 0;
    Picture final_frame;
    RunTimes times;
    HudInfo hud;
    bool tty = false;
    int rc = 0; // 1 once an output has failed
    // Under --replay: the recording, and where the battle parted from it.
    const Replay *replay = nullptr;
    ReplayCheck check;
    bool parted = false;
};

// The headless context: 8-bit RGBA, no depth buffer (the arena draws flat),
// the projection left to the view, which sets its own every frame.
static bool headless_context(int width, int height)
{
    char error[256] = "";
    const GlContextOptions options = {0, 0, error, sizeof error};
    if (gl_context_create_with(width, height, &options) == 0) return true;
    std::fprintf(stderr, "arena: no headless OpenGL context: %s\n", error);
    return false;
}

// What frame `frame` gives the outputs: a thumbnail at evenly spaced frames
// (the last one the final frame), every frame to the video, the last picture.
static void headless_keep(const Options &o, HeadlessRun &run, int frame)
{
    const bool thumb = run.next_thumb < o.sheet && frame == (run.next_thumb + 1) * run.frames / o.sheet;
    const bool recording = run.rc == 0 && !o.video.empty();
    if (!thumb && !recording && frame != run.frames) return;
    Picture pic = picture_read_frame(run.width, run.height);
    std::string error;
    if (recording && !video_add(pic, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        run.rc = 1;
    }
    if (thumb)
        sheet_place(run.sheet, run.columns, run.next_thumb++, pic, run.thumb_w, run.thumb_h,
                    report_sheet_caption(frame).c_str());
    if (frame == run.frames) run.final_frame = std::move(pic);
}

// One frame of the battle, timed, and what the outputs keep of it.
static void headless_frame(const Options &o, HeadlessRun &run, int frame)
{
    const auto start = std::chrono::steady_clock::now();
    ending_check_handlers();
    if (o.reload) run.hud.notice = reload_between_frames(frame);
    view_begin_frame(run.width, run.height, -1, o.frame_ms, frame == 1);
    if (run.replay)
        battle_replay_frame(run.replay->frames[static_cast<size_t>(frame - 1)].decided);
    else
        battle_frame(o.frame_ms, ShipInput{});
    if (!o.record.empty()) replay_record_frame();
    view_draw_hud(run.width, run.height, run.hud);
    glFinish();
    times_add(run.times, elapsed_ms(start));
    if (run.replay && !playback_check(o, *run.replay, frame, run.check)) {
        run.parted = true;
        return;
    }
    headless_keep(o, run, frame);
    report_progress(frame, run.frames, run.tty);
    if (o.reload) reload_pace(start, o.frame_ms);
}

// The video closed, the two pictures written; their paths.
static void headless_pictures(HeadlessRun &run, std::string &final_png, std::string &sheet_png)
{
    std::string error;
    if (!video_close(error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        run.rc = 1;
    }
    final_png = (run.out / "arena-final.png").string();
    sheet_png = (run.out / "arena-sheet.png").string();
    if (!picture_write_png(final_png, run.final_frame, error) || !picture_write_png(sheet_png, run.sheet, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        run.rc = 1;
    }
}

// The summary in the picture folder (and at --summary), the timing beside it.
static void headless_reports(const Options &o, HeadlessRun &run, const std::string &final_png,
                             const std::string &sheet_png)
{
    const std::string summary = (run.out / "summary.txt").string();
    for (const std::string &path : {summary, o.summary}) {
        if (path.empty() || report_write_summary(path, o, o.frame_ms, final_png, sheet_png, run.width, run.height))
            continue;
        std::fprintf(stderr, "arena: cannot write the summary %s: %s\n", path.c_str(), std::strerror(errno));
        run.rc = 1;
    }
    const std::string timing = (run.out / "timing.txt").string();
    if (!report_write_timing(timing, run.times)) {
        std::fprintf(stderr, "arena: cannot write %s: %s\n", timing.c_str(), std::strerror(errno));
        run.rc = 1;
    }
}

static int run_headless(const Options &o, const Replay *replay)
{
    HeadlessRun run;
    run.width = o.width ? o.width : 800;
    run.height = o.height ? o.height : 600;
    run.frames = replay ? playback_frames(o, *replay) : o.frames > 0 ? o.frames : 900;
    run.replay = replay;
    // Paths given relative to where the arena was started, before it moves
    // into the plug-in folder.
    run.out = fs::absolute(o.out);
    std::error_code ec;
    fs::create_directories(run.out, ec);
    if (ec) {
        std::fprintf(stderr, "arena: cannot create %s: %s\n", run.out.c_str(), ec.message().c_str());
        return 1;
    }
    // A fatal plug-in error must not wait for a click on a message box.
    unsetenv("DISPLAY");

    if (!headless_context(run.width, run.height)) return 1;
    // Headless, the seed decides everything, the ship plug-in's own draws
    // too: the battle repeats bit for bit from its seed on the same build.
    const int64_t time_of_day = replay ? replay->header.time_of_day : host_clock_time_of_day(o.seed);
    guard_calls(o, false);
    if (int rc = load_or_report(o, time_of_day)) return rc;
    std::printf("arena: headless, %d ships, %d frames of %d ms, %dx%d, seed %llu (--seed %llu repeats it)\n", o.ships,
                run.frames, o.frame_ms, run.width, run.height, static_cast<unsigned long long>(o.seed),
                static_cast<unsigned long long>(o.seed));
    std::printf("arena: pictures go to %s\n", run.out.c_str());
    if (int rc = replay ? playback_load_extras(*replay) : 0) return rc;
    const BattleConfig config = replay ? replay->header.config : battle_config(o, o.idle_player ? 0 : -1);
    battle_start(config);
    if (int rc = start_plugin_options(o)) return rc;
    if (!begin_replay(o, replay, config, time_of_day, run.check)) {
        battle_unload();
        return 1;
    }

    run.columns = std::min(3, o.sheet);
    run.thumb_w = run.width / 2;
    run.thumb_h = run.height / 2;
    run.sheet = sheet_create(run.columns, (o.sheet + run.columns - 1) / run.columns, run.thumb_w, run.thumb_h);
    run.hud.mode = "HEADLESS";
    run.hud.human_ship = replay ? -1 : config.human_ship;
    run.hud.frame_ms = o.frame_ms;
    run.hud.work_ms = -1.0; // the host's time is the machine's, not the battle's: kept out of the pictures
    run.tty = isatty(fileno(stdout));
    std::string error;
    if (!o.video.empty() && !video_open(o.video, run.width, run.height, o.frame_ms, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 1;
    }
    for (int frame = 1; frame <= run.frames && !ending_signal() && !run.parted; ++frame) headless_frame(o, run, frame);
    if (ending_signal()) return stopped_by_signal(o);
    if (run.parted) {
        std::string error;
        video_close(error);
        battle_unload();
        return 1;
    }
    if (finish_recording(o)) run.rc = 1;

    std::string final_png, sheet_png;
    headless_pictures(run, final_png, sheet_png);
    headless_reports(o, run, final_png, sheet_png);
    report_table(run.times, o.frame_ms, false);
    std::printf("pictures in %s: arena-final.png (the last frame), arena-sheet.png (%d frames across the battle), "
                "summary.txt, timing.txt\n",
                run.out.c_str(), o.sheet);
    if (!o.video.empty() && run.rc == 0)
        std::printf("video %s: %d frames of %d ms\n", o.video.c_str(), run.frames, o.frame_ms);
    if (replay) run.rc = std::max(run.rc, playback_verdict(o, *replay, run.frames, run.check));
    battle_unload();
    reload_stop();
    // The context stays until the process ends: tearing the driver down
    // gains nothing here, and Mesa keeps a little of its memory past it.
    return run.rc;
}

//----------------------------------------------------------------------------
// Windowed
//----------------------------------------------------------------------------
#ifdef ARENA_HAVE_WINDOW
// -1: the window could not open (the caller may go headless); else the exit code.
static int run_windowed(const Options &o, const Replay *replay)
{
    const int width = o.width ? o.width : 1024, height = o.height ? o.height : 768;
    std::string error;
    if (!window_open(width, height, "arena", error)) {
        std::fprintf(stderr, "arena: no window: %s\n", error.c_str());
        return -1;
    }
    // A person's input and the measured frame times make every windowed
    // battle its own; a given seed still fixes the ship plug-in's draws, and
    // a recording pins them to its seed.
    const int64_t time_of_day = replay                              ? replay->header.time_of_day
                                : o.seed_given || !o.record.empty() ? host_clock_time_of_day(o.seed)
                                                                    : -1;
    guard_calls(o, true);
    if (int rc = load_or_report(o, time_of_day)) {
        window_close();
        return rc;
    }
    const int human = replay ? replay->header.config.human_ship : o.watch ? -1 : 0;
    std::printf("arena: windowed (SDL video driver %s), %d ships, %s, seed %llu%s\n", window_driver(), o.ships,
                human < 0 ? "the AI flies every ship" : "you fly ship 1", static_cast<unsigned long long>(o.seed),
                o.frames > 0 ? (", stopping after " + std::to_string(o.frames) + " frames").c_str() : "");
    if (replay)
        std::printf("arena: keys: P pause, N one frame (paused), + faster, - slower, ] %d s on, Esc quit\n",
                    window_seek_seconds);
    else if (human >= 0)
        std::printf("arena: keys: Up/W thrust, Left/A and Right/D turning jets (both: a push forward), "
                    "Space or Ctrl fire, Tab or 1-4 weapon, Esc quit\n");
    if (int rc = replay ? playback_load_extras(*replay) : 0) {
        battle_unload();
        window_close();
        return rc;
    }
    const BattleConfig config = replay ? replay->header.config : battle_config(o, human);
    battle_start(config);
    if (int rc = start_plugin_options(o)) {
        battle_unload();
        window_close();
        return rc;
    }
    ReplayCheck check;
    if (!begin_replay(o, replay, config, time_of_day, check)) {
        battle_unload();
        window_close();
        return 1;
    }

    RunTimes times;
    HudInfo hud;
    hud.mode = human < 0 ? "WATCH" : "WINDOW";
    hud.human_ship = human;
    uint64_t last = window_ticks(), title_at = last;
    int title_frames = 0, frame_ms = 16;
    // A replay plays 2^speed frames a refresh (one every 2^-speed refreshes
    // when slower), or single frames while paused.
    const int limit = replay ? playback_frames(o, *replay) : o.frames;
    bool paused = false;
    int speed = 0, rc = 0, frame = 1;
    for (int refresh = 0; limit <= 0 || frame <= limit; ++refresh) {
        const WindowInput in = window_poll();
        if (in.quit || ending_signal()) break;
        if (!replay && human >= 0 && in.weapon_slot >= 0) battle_select_weapon(human, 0, in.weapon_slot);
        if (!replay && human >= 0 && in.weapon_step) battle_select_weapon(human, in.weapon_step, 0);
        paused = paused != in.pause;
        speed = std::clamp(speed + in.speed_step, -3, 3);
        const uint64_t now = window_ticks();
        // The ship plug-in's respawn timers run on the measured frame time.
        if (frame > 1) frame_ms = static_cast<int>(std::clamp<uint64_t>(now - last, 1, 250));
        last = now;
        int plays = 1;
        if (replay) plays = paused ? in.single_steps : speed >= 0 ? 1 << speed : refresh % (1 << -speed) == 0;
        // ]: on by whole seconds of the battle undrawn, then the next frame shown.
        if (replay && in.seek_steps > 0 && frame <= limit) {
            const int to = std::min(limit, frame - 1 + in.seek_steps * window_seek_seconds * 1000 / o.frame_ms);
            frame = playback_seek(o, *replay, frame, to, check);
            if (frame < 0) {
                rc = 1;
                break;
            }
            plays = std::max(plays, 1);
        }
        if (plays == 0) {
            window_wait(15);
            continue;
        }

        const auto start = std::chrono::steady_clock::now();
        int w = width, h = height;
        window_size(w, h);
        for (int k = 0; k < plays && (limit <= 0 || frame <= limit) && rc == 0; ++k, ++frame) {
            const FrameDecisions *decided = replay ? &replay->frames[static_cast<size_t>(frame - 1)].decided : nullptr;
            if (decided) frame_ms = decided->frame_ms;
            hud.frame_ms = frame_ms;
            ending_check_handlers();
            if (o.reload) hud.notice = reload_between_frames(frame);
            view_begin_frame(w, h, human, frame_ms, frame == 1);
            if (decided)
                battle_replay_frame(*decided);
            else
                battle_frame(frame_ms, in.ship);
            if (!o.record.empty()) replay_record_frame();
            view_draw_hud(w, h, hud);
            if (replay && !playback_check(o, *replay, frame, check)) rc = 1;
        }
        const double ms = elapsed_ms(start);
        times_add(times, ms);
        hud.work_ms = ms;
        window_present();
        if (rc) break;
        // Where the display does not pace the swap (no vsync, a virtual
        // server), keep to about 60 frames a second.
        const uint64_t spent = window_ticks() - now;
        if (spent < 15) window_wait(static_cast<uint32_t>(15 - spent));

        ++title_frames;
        if (now - title_at >= 1000) {
            char title[96];
            std::snprintf(title, sizeof title, "arena - %d fps - frame %d%s", title_frames, frame - 1,
                          paused ? " - paused" : "");
            window_set_title(title);
            title_frames = 0;
            title_at = now;
        }
    }
    report_table(times, frame_ms, true);
    if (!o.summary.empty() && !report_write_summary(o.summary, o, frame_ms, "", "", 0, 0))
        std::fprintf(stderr, "arena: cannot write the summary %s: %s\n", o.summary.c_str(), std::strerror(errno));
    if (finish_recording(o)) rc = std::max(rc, 1);
    if (replay && rc == 0) rc = playback_verdict(o, *replay, frame - 1, check);
    battle_unload();
    reload_stop();
    window_close();
    return rc;
}
#endif

int main(int argc, char **argv)
{
    // Each line out at once, to a pipe or file too: nothing waits in a
    // buffer that an arena ended by a plug-in would lose.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ending_install(reload_stop);
    Options o;
    if (!options_parse(argc, argv, o) || !options_settle(o)) return 1;
    if (o.tournament > 0 || o.duels > 0) return tournament_main(options_tournament(o));
    if (!o.merge_reports.empty()) return tournament_merge_main(o.merge_reports, o.report);

    if (o.battle >= 0) return playback_report_battle(o);
    Replay replay;
    if (!o.replay.empty()) {
        if (int rc = playback_open(o, replay)) return rc;
        if (!o.export_raw.empty()) return playback_export_raw(o, replay);
    }
    const Replay *played = o.replay.empty() ? nullptr : &replay;

    const char *display = std::getenv("DISPLAY");
    const bool has_display = (display && *display) || std::getenv("WAYLAND_DISPLAY");
#ifdef ARENA_HAVE_WINDOW
    if (!o.headless && (has_display || o.windowed)) {
        const int rc = run_windowed(o, played);
        if (rc >= 0) return ending_exit(rc);
        if (o.windowed) return 1;
        std::fprintf(stderr, "arena: going on headless\n");
    }
#else
    if (o.windowed) {
        std::fprintf(stderr, "arena: built without SDL2, no window (apt-get install libsdl2-dev, then configure the "
                             "build again: " ARENA_RECONFIGURE "; ./play does that itself)\n");
        return 1;
    }
    if (!o.headless && has_display)
        std::printf("arena: built without SDL2, running headless (apt-get install libsdl2-dev and configure the "
                    "build again for the window: " ARENA_RECONFIGURE ")\n");
#endif
    return ending_exit(run_headless(o, played));
}
