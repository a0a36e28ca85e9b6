// report.cpp - the arena's printed table and progress, its summary and
// timing files, and the contact sheet's captions.
#include "report.h"

#include "battle.h"     // the score and the records
#include "call_watch.h" // the call that changed a record's host bytes
#include "view.h"       // where the ships are in the last picture

#include <algorithm> // max, min, stable_sort
#include <cstdio>    // the table, the files
#include <vector>    // the leaders, in order

//----------------------------------------------------------------------------
// Times
//----------------------------------------------------------------------------
void times_add(RunTimes &times, double ms)
{
    // Only the sum, the longest time and the count are kept, so memory use does not grow with the
    // length of the battle. Frames of 2, 4 and 9 ms leave total 15, max 9 and frames 3, from which
    // times_mean gives 5.
    times.total_ms += ms;
    times.max_ms = std::max(times.max_ms, ms);
    ++times.frames;
}

// The test for zero frames is needed because 0.0 / 0 in floating point gives NaN, which would then
// be printed in the table and the timing file.
double times_mean(const RunTimes &times) { return times.frames ? times.total_ms / times.frames : 0.0; }

//----------------------------------------------------------------------------
// Printed
//----------------------------------------------------------------------------
void report_table(const RunTimes &times, int frame_ms_shown, bool measured)
{
    const BattleStats &s = battle_stats();
    std::printf("\n%d frames, %s %d ms, host time %.2f ms per frame (longest %.2f ms)\n", s.frame,
                measured ? "last frame time" : "frame time", frame_ms_shown, times_mean(times), times.max_ms);
    // The column widths here (8, 7, 7, 7, 11, 16) are repeated in the weapon rows and in the ship
    // row below; change all three together or the columns drift apart.
    std::printf("%-8s %7s %7s %7s %11s %16s\n", "weapon", "fired", "hits", "kills", "peak shots", "peak particles*");
    for (int w = 0; w < SLOT_COUNT; ++w) {
        const WeaponStats &ws = s.weapons[static_cast<size_t>(w)];
        std::printf("%-8s %7d %7d %7d %11d %16d\n", weapon_name(w), ws.fired, ws.hits, ws.kills, ws.peak_shots,
                    ws.peak_particles);
    }
    // The empty strings fill the columns that have no value for ships, so the particle peak still
    // lands under its heading.
    std::printf("%-8s %7s %7s %7s %11s %16d\n", "Zarvik", "", "", "", "", s.peak_ship_particles);
    std::printf("deaths %d, respawns %d, suicides %d, contact frames %d\n", s.deaths, s.respawns, s.suicides,
                s.contacts);
    std::printf("* particles live inside the plug-ins; the host estimates them from the emissions it sees.\n");
    std::printf("  Quenral's shots are bursts of 46 fragments; its hits count fragments.\n");
    if (!s.record_faults) return;
    // Named by the first call seen changing the record it was given.
    const std::string first = call_watch_first_record_fault();
    // With no call to name, `first` is empty: the text in brackets is printed and the last %s adds
    // nothing. `first` is a named string, so its c_str() stays valid during the printf.
    std::printf("WARNING: %d frames found host bytes of a record changed%s%s\n", s.record_faults,
                first.empty() ? " (by no call given that record)" : "; first: ", first.c_str());
}

void report_progress(int frame, int frames, bool tty)
{
    const BattleStats &s = battle_stats();
    int alive = 0, shots = 0;
    for (const TShipRec &r : battle_records()) alive += r.alive ? 1 : 0;
    // Adds up the shots in flight now, not the peaks that the table shows.
    for (const WeaponStats &w : s.weapons) shots += w.shots;
    if (tty) {
        // On a terminal the bar is redrawn every fourth frame; the last frame always gets through,
        // so the bar ends full and its newline is printed.
        if (frame % 4 != 0 && frame != frames) return;
        // Integer division rounds down: frame 150 of 600 gives 150 * 30 / 600 = 7 marks, and 30
        // are reached only at the last frame. `frames` must not be 0.
        const int bar = 30, done = frame * bar / frames;
        // \r goes back to the start of the line to overwrite the previous bar. %.*s takes the
        // first `done` marks of the literal, which must hold at least `bar` of them, and %*s pads
        // an empty string to the remaining width.
        std::printf("\r[%.*s%*s] %d/%d frames  alive %d  shots %d  deaths %d ", done, "##############################",
                    bar - done, "", frame, frames, alive, shots, s.deaths);
        if (frame == frames) std::printf("\n");
        // The bar has no newline until the end, so a line-buffered terminal would hold it back
        // without this flush.
        std::fflush(stdout);
    } else if (frame % std::max(1, frames / 10) == 0 || frame == frames) {
        // The step is frames / 10, but at least 1, as a battle under ten frames would otherwise
        // divide by zero. With 600 frames a line comes every 60; with 25 the step is 2, so there
        // are more than ten lines.
        std::printf("frame %d/%d  alive %d  shots %d  deaths %d\n", frame, frames, alive, shots, s.deaths);
        std::fflush(stdout);
    }
}

std::string report_sheet_caption(int frame)
{
    const std::vector<TShipRec> &recs = battle_records();
    const std::vector<ShipBook> &books = battle_books();
    // Indices are sorted instead of the records, because one index finds both a ship's record and
    // its book.
    std::vector<size_t> order(recs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Most kills first; the stable sort leaves ties in record order, so equal scores always give
    // the same caption. Kills of 2, 5, 2, 5 give the order 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return books[a].kills > books[b].kills; });
    std::string text = "FRAME " + std::to_string(frame) + "  KILLS";
    // With fewer than three ships the loop stops at the number there are.
    for (size_t k = 0; k < std::min<size_t>(3, order.size()); ++k)
        text += " " + std::to_string(recs[order[k]].id) + ":" + std::to_string(books[order[k]].kills);
    return text + "  DEATHS " + std::to_string(battle_stats().deaths);
}

//----------------------------------------------------------------------------
// Files
//----------------------------------------------------------------------------
bool report_write_timing(const std::string &path, const RunTimes &times)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "frames=%d\nms_per_frame=%.3f\nms_per_frame_max=%.3f\n", times.frames, times_mean(times),
                 times.max_ms);
    // Buffered text may reach the disk only at fclose, so its result counts as part of the
    // writing.
    return std::fclose(f) == 0;
}

// The weapons' totals, one group of lines per weapon.
static void summary_weapons(std::FILE *f, const BattleStats &s)
{
    for (int w = 0; w < SLOT_COUNT; ++w) {
        const WeaponStats &ws = s.weapons[static_cast<size_t>(w)];
        const char *n = weapon_name(w);
        std::fprintf(f, "weapon.%s.fired=%d\nweapon.%s.hits=%d\nweapon.%s.credited_hits=%d\n", n, ws.fired, n, ws.hits,
                     n, ws.credited_hits);
        std::fprintf(f, "weapon.%s.kills=%d\nweapon.%s.peak_shots=%d\nweapon.%s.shots=%d\n", n, ws.kills, n,
                     ws.peak_shots, n, ws.shots);
        std::fprintf(f, "weapon.%s.peak_particles=%d\nweapon.%s.particles=%d\n", n, ws.peak_particles, n, ws.particles);
    }
}

// Every ship: its record's state, where the last picture shows it, its score.
static void summary_ships(std::FILE *f)
{
    const std::vector<TShipRec> &recs = battle_records();
    const std::vector<ShipBook> &books = battle_books();
    for (size_t i = 0; i < recs.size(); ++i) {
        // Both stay at -1 in the file if the call does not set them; in_picture tells whether the
        // position counts.
        double px = -1, py = -1;
        const bool seen = view_world_to_pixel(recs[i].x, recs[i].y, px, py);
        // The keys use the ship's index in the records, and its id is written as a value.
        std::fprintf(f, "ship.%zu.id=%d\nship.%zu.alive=%d\nship.%zu.in_picture=%d\n", i, recs[i].id, i,
                     recs[i].alive ? 1 : 0, i, seen ? 1 : 0);
        std::fprintf(f, "ship.%zu.px=%.1f\nship.%zu.py=%.1f\nship.%zu.kills=%d\nship.%zu.deaths=%d\n", i, px, i, py, i,
                     books[i].kills, i, books[i].deaths);
        std::fprintf(f, "ship.%zu.weapon=%s\n", i, weapon_name(battle_ship_slot(static_cast<int>(i))));
    }
}

bool report_write_summary(const std::string &path, const Options &o, int frame_ms, const std::string &final_png,
                          const std::string &sheet_png, int width, int height)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const BattleStats &s = battle_stats();
    // The cast makes the seed match %llu whatever integer type the options use.
    std::fprintf(f, "frames=%d\nframe_ms=%d\nships=%d\nseed=%llu\nspawn_shield_frames=%d\n", s.frame, frame_ms, o.ships,
                 static_cast<unsigned long long>(o.seed), o.spawn_shield);
    std::fprintf(f, "deaths=%d\nrespawns=%d\nsuicides=%d\ncontacts=%d\nrecord_faults=%d\n", s.deaths, s.respawns,
                 s.suicides, s.contacts, s.record_faults);
    summary_weapons(f, s);
    std::fprintf(f, "ship_particles.peak=%d\nship_particles=%d\n", s.peak_ship_particles, s.ship_particles);
    // Without a final picture all these keys are left out, not written empty, so a reader of the
    // file must accept their absence.
    if (!final_png.empty()) {
        std::fprintf(f, "picture.final=%s\npicture.sheet=%s\n", final_png.c_str(), sheet_png.c_str());
        std::fprintf(f, "picture.width=%d\npicture.height=%d\npicture.pixels_per_unit=%.5f\n", width, height,
                     view_pixels_per_unit());
    }
    summary_ships(f);
    return std::fclose(f) == 0;
}
