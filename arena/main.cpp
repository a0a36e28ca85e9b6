// main.cpp - the arena: a battle of ships driven by the five plug-ins, in a
// window where a display is available (SDL2) or headless (EGL surfaceless),
// where it writes pictures and a summary.
//
// The order of start-up matters: the OpenGL context is made current first,
// because the ship and rocket plug-ins upload their textures while they load.
#include "battle.h"    // the game
#include "host_clock.h" // the ship plug-in's seed from the host's
#include "offscreen.h" // the headless context
#include "picture.h"   // read-back, PNG, contact sheet
#include "video.h"     // the battle as a video
#include "reload.h"    // --reload, --extra-weapon
#include "view.h"      // camera, HUD
#ifdef ARENA_HAVE_WINDOW
#include "window.h"    // SDL2
#endif

#include <GL/gl.h> // glFinish: a frame's time includes its drawing

#include <algorithm> // max
#include <cctype>    // isdigit: a seed is digits only
#include <cerrno>    // ERANGE: numbers too large for their option, the reason a file cannot be written
#include <chrono>    // the host's own frame timing
#include <cstdio>
#include <cstdlib>   // strtol, getenv
#include <cstring>   // strerror
#include <filesystem>
#include <string>
#include <unistd.h>  // isatty

#ifndef ARENA_PLUGIN_DIR
#define ARENA_PLUGIN_DIR "plugins"
#endif

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Options
//----------------------------------------------------------------------------
struct Options {
    std::string plugins = ARENA_PLUGIN_DIR;
    bool headless = false;
    bool windowed = false;
    bool watch = false;
    int ships = 8;
    int frames = -1; // -1: the mode's default
    int frame_ms = 16;
    bool seed_given = false;
    uint64_t seed = 0;
    Layout layout = Layout::spread;
    Loadout loadout = Loadout::spawn;
    int width = 0, height = 0; // 0: the mode's default
    std::string out = "arena-out";
    int sheet = 12;
    int spawn_shield = 120;
    std::string summary;
    std::string video;
    bool reload = false;
    std::string extra_weapon;
};

static const char *const usage_text =
    "usage: arena [options]\n"
    "  --plugins DIR      folder of the plug-ins and their textures (default: the build's)\n"
    "  --headless         draw offscreen and write pictures, even where a display is available\n"
    "  --windowed         a window or nothing: fail where none can open\n"
    "  --watch            the AI flies every ship (windowed; headless always watches)\n"
    "  --ships N          ships in the battle (default 8)\n"
    "  --frames N         stop after N frames (headless default 900; windowed: until closed)\n"
    "  --frame-ms N       headless frame time in milliseconds (default 16)\n"
    "  --seed N           seed of the host's own choices: spawn ring, pilots (default: the clock)\n"
    "  --layout L         spread: centres spread, the ship plug-in jitters them (default);\n"
    "                     ring: every ship exactly on a ring, facing the centre\n"
    "  --loadout L        spawn: the weapon the ship plug-in draws at each spawn (default);\n"
    "                     cycle: ship i always flies weapon i mod 4\n"
    "  --size WxH         frame size in pixels (default 800x600 headless, 1024x768 windowed)\n"
    "  --out DIR          headless pictures and summary (default ./arena-out); a windowed battle writes none\n"
    "  --sheet N          frames on the contact sheet (default 12)\n"
    "  --spawn-shield N   frames after a spawn in which a ship cannot be hit, until it fires (default 120; 0: none)\n"
    "  --summary FILE     also write the summary as key=value lines to FILE\n"
    "  --video FILE       headless: also write the battle as a video, FILE.webm (VP9) or FILE.mp4 (H.264)\n"
    "  --reload           watch the plug-in folder and load a replaced plug-in between two frames\n"
    "  --extra-weapon P   play the weapon library P in Drusk's place\n";

static bool parse_int(const char *s, int lo, int hi, int &out)
{
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || errno == ERANGE || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// Digits only: no sign, no spaces, no overflow.
static bool parse_seed(const char *s, uint64_t &out)
{
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 10);
    if (*end || errno == ERANGE) return false;
    out = v;
    return true;
}

// "WxH", two whole numbers and nothing else.
static bool parse_size(const std::string &s, int &width, int &height)
{
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    return parse_int(s.substr(0, x).c_str(), 160, 8192, width) &&
           parse_int(s.substr(x + 1).c_str(), 120, 8192, height);
}

static bool is_value_option(const std::string &a)
{
    static const char *const names[] = {"--plugins", "--ships", "--frames", "--frame-ms", "--seed", "--layout",
                                        "--loadout", "--size", "--out", "--sheet", "--summary", "--video", "--spawn-shield",
                                        "--extra-weapon"};
    for (const char *n : names)
        if (a == n) return true;
    return false;
}

static bool parse_options(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        auto value = [&]() { return argv[++i]; };
        auto bad = [&](const std::string &what) {
            std::fprintf(stderr, "arena: %s (see arena --help)\n", what.c_str());
            return false;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--windowed") {
            o.windowed = true;
        } else if (a == "--watch") {
            o.watch = true;
        } else if (a == "--reload") {
            o.reload = true;
        } else if (!is_value_option(a)) {
            return bad("unknown option: " + a);
        } else if (!has_value) {
            return bad(a + " needs a value");
        } else if (a == "--plugins") {
            o.plugins = value();
        } else if (a == "--ships") {
            if (!parse_int(value(), 1, 64, o.ships)) return bad("--ships takes 1 to 64");
        } else if (a == "--frames") {
            if (!parse_int(value(), 1, 100000000, o.frames)) return bad("--frames takes a positive number");
        } else if (a == "--frame-ms") {
            if (!parse_int(value(), 1, 1000, o.frame_ms)) return bad("--frame-ms takes 1 to 1000");
        } else if (a == "--seed") {
            if (!parse_seed(value(), o.seed)) return bad("--seed takes a whole number from 0 to 18446744073709551615");
            o.seed_given = true;
        } else if (a == "--layout") {
            const std::string v = value();
            if (v == "spread") o.layout = Layout::spread;
            else if (v == "ring") o.layout = Layout::ring;
            else return bad("--layout takes spread or ring");
        } else if (a == "--loadout") {
            const std::string v = value();
            if (v == "spawn") o.loadout = Loadout::spawn;
            else if (v == "cycle") o.loadout = Loadout::cycle;
            else return bad("--loadout takes spawn or cycle");
        } else if (a == "--size") {
            if (!parse_size(value(), o.width, o.height)) return bad("--size takes WxH, from 160x120 to 8192x8192");
        } else if (a == "--out") {
            o.out = value();
        } else if (a == "--sheet") {
            if (!parse_int(value(), 1, 64, o.sheet)) return bad("--sheet takes 1 to 64");
        } else if (a == "--spawn-shield") {
            if (!parse_int(value(), 0, 100000, o.spawn_shield)) return bad("--spawn-shield takes 0 to 100000 frames");
        } else if (a == "--summary") {
            o.summary = value();
        } else if (a == "--video") {
            o.video = value();
            if (const char *missing = video_missing()) {
                std::fprintf(stderr, "arena: --video: %s\n", missing);
                return false;
            }
            if (!video_kind_known(o.video)) return bad("--video takes a .webm or .mp4 file");
        } else if (a == "--extra-weapon") {
            o.extra_weapon = value();
        }
    }
    if (o.headless && o.windowed) {
        std::fprintf(stderr, "arena: --headless and --windowed exclude each other (see arena --help)\n");
        return false;
    }
    return true;
}

//----------------------------------------------------------------------------
// Run bookkeeping
//----------------------------------------------------------------------------
struct RunTimes {
    double total_ms = 0.0;
    double max_ms = 0.0;
    int frames = 0;
    void add(double ms)
    {
        total_ms += ms;
        max_ms = std::max(max_ms, ms);
        ++frames;
    }
    double mean() const { return frames ? total_ms / frames : 0.0; }
};

static double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

static void print_table(const RunTimes &times, int frame_ms_shown, bool measured)
{
    const BattleStats &s = battle_stats();
    std::printf("\n%d frames, %s %d ms, host time %.2f ms per frame (longest %.2f ms)\n", s.frame,
                measured ? "last frame time" : "frame time", frame_ms_shown, times.mean(), times.max_ms);
    std::printf("%-8s %7s %7s %7s %11s %16s\n", "weapon", "fired", "hits", "kills", "peak shots",
                "peak particles*");
    for (int w = 0; w < SLOT_COUNT; ++w) {
        const WeaponStats &ws = s.weapons[static_cast<size_t>(w)];
        std::printf("%-8s %7d %7d %7d %11d %16d\n", weapon_name(w), ws.fired, ws.hits, ws.kills, ws.peak_shots,
                    ws.peak_particles);
    }
    std::printf("%-8s %7s %7s %7s %11s %16d\n", "Zarvik", "", "", "", "", s.peak_ship_particles);
    std::printf("deaths %d, respawns %d, suicides %d, contact frames %d\n", s.deaths, s.respawns, s.suicides,
                s.contacts);
    std::printf("* particles live inside the plug-ins; the host estimates them from the emissions it sees.\n");
    std::printf("  Quenral's shots are bursts of 46 fragments; its hits count fragments.\n");
    if (s.record_faults) std::printf("WARNING: %d frames found host bytes of a record changed\n", s.record_faults);
}

// Whether `path` can be written, without leaving a file behind that was not
// there before; the reason in `error` when not.
static bool check_writable(const std::string &path, std::string &error)
{
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    std::FILE *f = std::fopen(path.c_str(), "a");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    if (!existed) fs::remove(path, ec);
    return true;
}

// The host's measured times, apart from the summary: they vary from run to
// run, the summary of a seeded battle does not.
static bool write_timing(const std::string &path, const RunTimes &times)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "frames=%d\nms_per_frame=%.3f\nms_per_frame_max=%.3f\n", times.frames, times.mean(), times.max_ms);
    return std::fclose(f) == 0;
}

static bool write_summary(const std::string &path, const Options &o, int frame_ms,
                          const std::string &final_png, const std::string &sheet_png, int width, int height)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const BattleStats &s = battle_stats();
    std::fprintf(f, "frames=%d\nframe_ms=%d\nships=%d\nseed=%llu\nspawn_shield_frames=%d\n", s.frame, frame_ms,
                 o.ships, static_cast<unsigned long long>(o.seed), o.spawn_shield);
    std::fprintf(f, "deaths=%d\nrespawns=%d\nsuicides=%d\ncontacts=%d\nrecord_faults=%d\n", s.deaths, s.respawns,
                 s.suicides, s.contacts, s.record_faults);
    for (int w = 0; w < SLOT_COUNT; ++w) {
        const WeaponStats &ws = s.weapons[static_cast<size_t>(w)];
        const char *n = weapon_name(w);
        std::fprintf(f, "weapon.%s.fired=%d\nweapon.%s.hits=%d\nweapon.%s.credited_hits=%d\n", n, ws.fired, n,
                     ws.hits, n, ws.credited_hits);
        std::fprintf(f, "weapon.%s.kills=%d\nweapon.%s.peak_shots=%d\nweapon.%s.shots=%d\n", n, ws.kills, n,
                     ws.peak_shots, n, ws.shots);
        std::fprintf(f, "weapon.%s.peak_particles=%d\nweapon.%s.particles=%d\n", n, ws.peak_particles, n,
                     ws.particles);
    }
    std::fprintf(f, "ship_particles.peak=%d\nship_particles=%d\n", s.peak_ship_particles, s.ship_particles);
    if (!final_png.empty()) {
        std::fprintf(f, "picture.final=%s\npicture.sheet=%s\n", final_png.c_str(), sheet_png.c_str());
        std::fprintf(f, "picture.width=%d\npicture.height=%d\npicture.pixels_per_unit=%.5f\n", width, height,
                     view_pixels_per_unit());
    }
    const std::vector<TShipRec> &recs = battle_records();
    const std::vector<ShipBook> &books = battle_books();
    for (size_t i = 0; i < recs.size(); ++i) {
        double px = -1, py = -1;
        const bool seen = view_world_to_pixel(recs[i].x, recs[i].y, px, py);
        std::fprintf(f, "ship.%zu.id=%d\nship.%zu.alive=%d\nship.%zu.in_picture=%d\n", i, recs[i].id, i,
                     recs[i].alive ? 1 : 0, i, seen ? 1 : 0);
        std::fprintf(f, "ship.%zu.px=%.1f\nship.%zu.py=%.1f\nship.%zu.kills=%d\nship.%zu.deaths=%d\n", i, px, i, py,
                     i, books[i].kills, i, books[i].deaths);
        std::fprintf(f, "ship.%zu.weapon=%s\n", i, weapon_name(battle_ship_slot(static_cast<int>(i))));
    }
    return std::fclose(f) == 0;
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

static int load_or_report(const Options &o, int64_t ship_time_of_day)
{
    std::string error;
    if (battle_load(o.plugins, ship_time_of_day, error)) return 0;
    std::fprintf(stderr, "arena: %s\n", error.c_str());
    return 2;
}

//----------------------------------------------------------------------------
// Headless
//----------------------------------------------------------------------------

// A contact sheet tile's caption: the frame, the leaders' kills (ship id:
// kills) and the deaths so far.
static std::string sheet_caption(int frame)
{
    const std::vector<TShipRec> &recs = battle_records();
    const std::vector<ShipBook> &books = battle_books();
    std::vector<size_t> order(recs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return books[a].kills > books[b].kills; });
    std::string text = "FRAME " + std::to_string(frame) + "  KILLS";
    for (size_t k = 0; k < std::min<size_t>(3, order.size()); ++k)
        text += " " + std::to_string(recs[order[k]].id) + ":" + std::to_string(books[order[k]].kills);
    return text + "  DEATHS " + std::to_string(battle_stats().deaths);
}
static void show_progress(int frame, int frames, bool tty)
{
    const BattleStats &s = battle_stats();
    int alive = 0, shots = 0;
    for (const TShipRec &r : battle_records()) alive += r.alive ? 1 : 0;
    for (const WeaponStats &w : s.weapons) shots += w.shots;
    if (tty) {
        if (frame % 4 != 0 && frame != frames) return;
        const int bar = 30, done = frame * bar / frames;
        std::printf("\r[%.*s%*s] %d/%d frames  alive %d  shots %d  deaths %d ", done,
                    "##############################", bar - done, "", frame, frames, alive, shots, s.deaths);
        if (frame == frames) std::printf("\n");
        std::fflush(stdout);
    } else if (frame % std::max(1, frames / 10) == 0 || frame == frames) {
        std::printf("frame %d/%d  alive %d  shots %d  deaths %d\n", frame, frames, alive, shots, s.deaths);
        std::fflush(stdout);
    }
}

static int run_headless(Options o)
{
    const int width = o.width ? o.width : 800, height = o.height ? o.height : 600;
    const int frames = o.frames > 0 ? o.frames : 900;
    // Paths given relative to where the arena was started, before it moves
    // into the plug-in folder.
    const fs::path out = fs::absolute(o.out);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "arena: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    // A fatal plug-in error must not wait for a click on a message box.
    unsetenv("DISPLAY");

    std::string error;
    if (!offscreen_create(width, height, error)) {
        std::fprintf(stderr, "arena: no headless OpenGL context: %s\n", error.c_str());
        return 1;
    }
    // Headless, the seed decides everything, the ship plug-in's own draws
    // too: the battle repeats bit for bit from its seed on the same build.
    if (int rc = load_or_report(o, host_clock_time_of_day(o.seed))) return rc;
    std::printf("arena: headless, %d ships, %d frames of %d ms, %dx%d, seed %llu (--seed %llu repeats it)\n", o.ships,
                frames, o.frame_ms, width, height, static_cast<unsigned long long>(o.seed),
                static_cast<unsigned long long>(o.seed));
    std::printf("arena: pictures go to %s\n", out.c_str());
    battle_start(battle_config(o, -1));
    if (int rc = start_plugin_options(o)) return rc;

    // Half-size tiles, three to a row: the HUD's text stays readable.
    const int columns = std::min(3, o.sheet), rows = (o.sheet + columns - 1) / columns;
    const int thumb_w = width / 2, thumb_h = height / 2;
    Picture sheet = sheet_create(columns, rows, thumb_w, thumb_h);
    int next_thumb = 0;
    Picture final_frame;
    RunTimes times;
    HudInfo hud;
    hud.mode = "HEADLESS";
    hud.frame_ms = o.frame_ms;
    hud.work_ms = -1.0; // the host's time is the machine's, not the battle's: kept out of the pictures
    const bool tty = isatty(fileno(stdout));
    int rc = 0;
    if (!o.video.empty() && !video_open(o.video, width, height, o.frame_ms, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 1;
    }
    for (int frame = 1; frame <= frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        if (o.reload) hud.notice = reload_between_frames(frame);
        view_begin_frame(width, height, -1, o.frame_ms, frame == 1);
        battle_frame(o.frame_ms, ShipInput{});
        view_draw_hud(width, height, hud);
        glFinish();
        const double ms = elapsed_ms(start);
        times.add(ms);
        // Thumbnails at evenly spaced frames, the last one the final frame;
        // the video takes every frame.
        const bool thumb = next_thumb < o.sheet && frame == (next_thumb + 1) * frames / o.sheet;
        const bool recording = rc == 0 && !o.video.empty();
        if (thumb || recording || frame == frames) {
            Picture pic = picture_read_frame(width, height);
            if (recording && !video_add(pic, error)) {
                std::fprintf(stderr, "arena: %s\n", error.c_str());
                rc = 1;
            }
            if (thumb) sheet_place(sheet, columns, next_thumb++, pic, thumb_w, thumb_h, sheet_caption(frame).c_str());
            if (frame == frames) final_frame = std::move(pic);
        }
        show_progress(frame, frames, tty);
        if (o.reload) reload_pace(start, o.frame_ms);
    }

    if (!video_close(error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        rc = 1;
    }
    const std::string final_png = (out / "arena-final.png").string(), sheet_png = (out / "arena-sheet.png").string();
    if (!picture_write_png(final_png, final_frame, error) || !picture_write_png(sheet_png, sheet, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        rc = 1;
    }
    const std::string summary = (out / "summary.txt").string();
    for (const std::string &path : {summary, o.summary}) {
        if (path.empty() || write_summary(path, o, o.frame_ms, final_png, sheet_png, width, height)) continue;
        std::fprintf(stderr, "arena: cannot write the summary %s: %s\n", path.c_str(), std::strerror(errno));
        rc = 1;
    }
    const std::string timing = (out / "timing.txt").string();
    if (!write_timing(timing, times)) {
        std::fprintf(stderr, "arena: cannot write %s: %s\n", timing.c_str(), std::strerror(errno));
        rc = 1;
    }
    print_table(times, o.frame_ms, false);
    std::printf("pictures in %s: arena-final.png (the last frame), arena-sheet.png (%d frames across the battle), "
                "summary.txt, timing.txt\n",
                out.c_str(), o.sheet);
    if (!o.video.empty() && rc == 0)
        std::printf("video %s: %d frames of %d ms\n", o.video.c_str(), frames, o.frame_ms);
    battle_unload();
    reload_stop();
    // The context stays until the process ends: tearing the driver down
    // gains nothing here, and Mesa keeps a little of its memory past it.
    return rc;
}

//----------------------------------------------------------------------------
// Windowed
//----------------------------------------------------------------------------
#ifdef ARENA_HAVE_WINDOW
// -1: the window could not open (the caller may go headless); else the exit code.
static int run_windowed(Options o)
{
    const int width = o.width ? o.width : 1024, height = o.height ? o.height : 768;
    std::string error;
    if (!window_open(width, height, "arena", error)) {
        std::fprintf(stderr, "arena: no window: %s\n", error.c_str());
        return -1;
    }
    // A person's input and the measured frame times make every windowed
    // battle its own; a given seed still fixes the ship plug-in's draws.
    if (int rc = load_or_report(o, o.seed_given ? host_clock_time_of_day(o.seed) : -1)) {
        window_close();
        return rc;
    }
    const int human = o.watch ? -1 : 0;
    std::printf("arena: windowed (SDL video driver %s), %d ships, %s, seed %llu%s\n", window_driver(), o.ships,
                human < 0 ? "the AI flies every ship" : "you fly ship 1", static_cast<unsigned long long>(o.seed),
                o.frames > 0 ? (", stopping after " + std::to_string(o.frames) + " frames").c_str() : "");
    if (human >= 0)
        std::printf("arena: keys: Up/W thrust, Left/A and Right/D turning jets (both: a push forward), "
                    "Space or Ctrl fire, Tab or 1-4 weapon, Esc quit\n");
    battle_start(battle_config(o, human));
    if (int rc = start_plugin_options(o)) {
        battle_unload();
        window_close();
        return rc;
    }

    RunTimes times;
    HudInfo hud;
    hud.mode = human < 0 ? "WATCH" : "WINDOW";
    hud.human_ship = human;
    uint64_t last = window_ticks(), title_at = last;
    int title_frames = 0, frame_ms = 16;
    for (int frame = 1; o.frames <= 0 || frame <= o.frames; ++frame) {
        const WindowInput in = window_poll();
        if (in.quit) break;
        if (human >= 0 && in.weapon_slot >= 0) battle_select_weapon(human, 0, in.weapon_slot);
        if (human >= 0 && in.weapon_step) battle_select_weapon(human, in.weapon_step, 0);
        const uint64_t now = window_ticks();
        // The ship plug-in's respawn timers run on the measured frame time.
        if (frame > 1) frame_ms = static_cast<int>(std::clamp<uint64_t>(now - last, 1, 250));
        last = now;

        const auto start = std::chrono::steady_clock::now();
        int w = width, h = height;
        window_size(w, h);
        hud.frame_ms = frame_ms;
        if (o.reload) hud.notice = reload_between_frames(frame);
        view_begin_frame(w, h, human, frame_ms, frame == 1);
        battle_frame(frame_ms, in.ship);
        view_draw_hud(w, h, hud);
        const double ms = elapsed_ms(start);
        times.add(ms);
        hud.work_ms = ms;
        window_present();
        // Where the display does not pace the swap (no vsync, a virtual
        // server), keep to about 60 frames a second.
        const uint64_t spent = window_ticks() - now;
        if (spent < 15) window_wait(static_cast<uint32_t>(15 - spent));

        ++title_frames;
        if (now - title_at >= 1000) {
            char title[96];
            std::snprintf(title, sizeof title, "arena - %d fps - frame %d", title_frames, frame);
            window_set_title(title);
            title_frames = 0;
            title_at = now;
        }
    }
    print_table(times, frame_ms, true);
    if (!o.summary.empty() && !write_summary(o.summary, o, frame_ms, "", "", 0, 0))
        std::fprintf(stderr, "arena: cannot write the summary %s: %s\n", o.summary.c_str(), std::strerror(errno));
    battle_unload();
    reload_stop();
    window_close();
    return 0;
}
#endif

int main(int argc, char **argv)
{
    Options o;
    if (!parse_options(argc, argv, o)) return 1;
    if (!o.seed_given)
        o.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    o.plugins = fs::absolute(o.plugins).string();
    if (!o.extra_weapon.empty()) o.extra_weapon = fs::absolute(o.extra_weapon).string();
    // Paths given relative to where the arena was started, before it moves
    // into the plug-in folder; a summary that cannot be written is found now,
    // not after the battle.
    for (auto [path, what] : {std::pair{&o.summary, "the summary"}, std::pair{&o.video, "the video"}}) {
        if (path->empty()) continue;
        *path = fs::absolute(*path).string();
        std::string error;
        // The video may go into the picture folder, which the arena creates.
        std::error_code ec;
        if (path == &o.video) fs::create_directories(fs::path(*path).parent_path(), ec);
        if (!check_writable(*path, error)) {
            std::fprintf(stderr, "arena: cannot write %s %s: %s\n", what, path->c_str(), error.c_str());
            return 1;
        }
    }

    const char *display = std::getenv("DISPLAY");
    const bool has_display = (display && *display) || std::getenv("WAYLAND_DISPLAY");
#ifdef ARENA_HAVE_WINDOW
    if (!o.headless && (has_display || o.windowed)) {
        const int rc = run_windowed(o);
        if (rc >= 0) return rc;
        if (o.windowed) return 1;
        std::fprintf(stderr, "arena: going on headless\n");
    }
#else
    if (o.windowed) {
        std::fprintf(stderr, "arena: built without SDL2, no window (apt-get install libsdl2-dev, then rebuild)\n");
        return 1;
    }
    if (!o.headless && has_display)
        std::printf("arena: built without SDL2, running headless (apt-get install libsdl2-dev gives the window)\n");
#endif
    return run_headless(o);
}
