// report.h - what the arena tells of a battle: the progress line while it
// runs, the table printed at the end, the summary file (key=value lines that
// a seeded headless battle repeats byte for byte), the timing file, and the
// captions of the contact sheet.
#pragma once

#include "options.h" // Options: what the summary repeats of the command line

#include <string> // paths, the captions

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// The host's own time per frame, measured.
struct RunTimes {
    double total_ms = 0.0;
    double max_ms = 0.0;
    int frames = 0;
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Counts one frame that took `ms`.
void times_add(RunTimes &times, double ms);

// The mean time per frame; 0 before any frame.
double times_mean(const RunTimes &times);

// Prints the score table of the battle so far with the host's times;
// `measured`: the frame time shown is the last one measured, not a given one.
void report_table(const RunTimes &times, int frame_ms_shown, bool measured);

// Writes the summary to `path`: the battle, the score, every ship, and the
// pictures when `final_png` is not empty. False when it cannot be written
// (errno tells why).
bool report_write_summary(const std::string &path, const Options &o, int frame_ms, const std::string &final_png,
                          const std::string &sheet_png, int width, int height);

// Writes the host's measured times to `path`, apart from the summary: they
// vary from run to run. False when it cannot be written (errno tells why).
bool report_write_timing(const std::string &path, const RunTimes &times);

// The progress of a headless battle after `frame` of `frames`: a bar on a
// terminal (`tty`), else a line every tenth of the battle.
void report_progress(int frame, int frames, bool tty);

// A contact sheet tile's caption: the frame, the leaders' kills (ship id:
// kills) and the deaths so far.
std::string report_sheet_caption(int frame);
