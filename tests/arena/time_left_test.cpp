// time_left_test.cpp - the progress line's time left against runs made up
// of workers with a start-up and battles of a known length: the first time
// it tells, and every time after, is near the real time left.
#include "time_left.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct MadeUpRun {
    int jobs, total;
    double start_up; // seconds before a worker's first battle begins
    double battle;   // seconds a battle takes
    double spread;   // how much the battles' lengths differ, as a share
};

// When each battle of `r` ends, in order: each worker takes the next battle
// as it ends one; the lengths differ by a fixed pattern within the spread.
std::vector<double> ends_of(const MadeUpRun &r)
{
    std::vector<double> free_at(static_cast<size_t>(r.jobs), r.start_up), ends;
    for (int k = 0; k < r.total; ++k) {
        auto w = std::min_element(free_at.begin(), free_at.end());
        *w += r.battle * (1.0 + r.spread * (((k * 7) % 11) / 10.0 - 0.5));
        ends.push_back(*w);
    }
    std::sort(ends.begin(), ends.end());
    return ends;
}

} // namespace

TEST(TimeLeft, FirstAndLaterEstimatesAreNearTheRealTime)
{
    const MadeUpRun runs[] = {
        {4, 160, 0.3, 0.11, 0.2},   // short battles, a start-up longer than a battle
        {4, 3000, 0.05, 0.02, 0.5}, // battles of very different lengths
        {15, 1000, 1.0, 0.4, 0.3},  // every core
        {1, 50, 0.5, 0.2, 0.1},     // one worker
        {8, 20, 0.2, 1.0, 0.3},     // few battles a worker
    };
    for (const MadeUpRun &r : runs) {
        const std::vector<double> ends = ends_of(r);
        const double last = ends.back();
        TimeLeft t;
        t.total = r.total;
        t.jobs = r.jobs;
        bool told = false;
        for (int done = 1; done <= r.total; ++done) {
            const double now = ends[static_cast<size_t>(done - 1)];
            const double left = time_left_update(t, done, now);
            if (left < 0) {
                EXPECT_FALSE(told) << "jobs " << r.jobs << ": the estimate went away at " << done;
                continue;
            }
            const double real = last - now;
            // Within a third of a battle's wave either way, or a quarter.
            EXPECT_NEAR(left, real, std::max(0.25 * real, 0.35 * r.battle))
                << "jobs " << r.jobs << ", total " << r.total << ", " << done << " done"
                << (told ? "" : " (the first estimate)");
            told = true;
        }
        EXPECT_TRUE(told) << "jobs " << r.jobs;
    }
}
