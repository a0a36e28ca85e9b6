// time_left.cpp - the time left of a run of battles on several workers.
//
// Until every worker has ended a battle, the battles done count one
// worker's pace, not all of theirs, and the start-up is in the time. After
// that the workers' battles still end in waves, about `jobs` at a time: a
// pace taken partway through a wave reads up to a wave too many or too few.
// So the pace is counted from the first wave and taken at whole waves since,
// the first once every worker can have ended another battle.
#include "time_left.h"

#include <algorithm> // min

double time_left_update(TimeLeft &t, int done, double now_s)
{
    if (done >= t.total) return 0.0;
    if (t.wave_done < 0 && done >= std::min(t.jobs, t.total)) {
        t.wave_s = now_s;
        t.wave_done = done;
        t.next_wave = done + t.jobs;
    }
    if (t.wave_done >= 0 && done >= t.next_wave && now_s > t.wave_s) {
        t.pace = (done - t.wave_done) / (now_s - t.wave_s);
        while (t.next_wave <= done) t.next_wave += t.jobs;
    }
    return t.pace > 0.0 ? (t.total - done) / t.pace : -1.0;
}
