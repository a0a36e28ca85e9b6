// time_left.h - the time left of a run of battles on several workers, from
// when each battle ended: apart from the progress line, so it is tested with
// made-up clocks.
#pragma once

// What the estimate has seen so far; fed every time a battle ends.
struct TimeLeft {
    int total = 0; // the battles of the run
    int jobs = 1;  // the workers: their first battles end together
    // When every worker had ended its first battle (seconds since the
    // start), and the battles done then; -1 before.
    double wave_s = -1.0;
    int wave_done = -1;
    // The pace at the last whole wave since then (battles a second), 0
    // before the first, and the count at which the next is taken.
    double pace = 0.0;
    int next_wave = 0;
};

// Feeds `done` battles ended at `now_s` seconds since the start; the
// seconds left, or -1 while they cannot be told yet.
double time_left_update(TimeLeft &t, int done, double now_s);
