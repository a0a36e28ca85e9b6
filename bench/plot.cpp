// plot.cpp - kit_plot: draws the figures of a kit_bench run (its JSON
// output) as a log-log PNG: ns per item against the live count (particles)
// or the shots in flight, one line per row and bound, the goals dashed.
//
//     kit_plot bench.json bench.png
#include "picture.h" // the picture, its text, the PNG file

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

//----------------------------------------------------------------------------
// The figures
//----------------------------------------------------------------------------

// One benchmark entry: its name and its counters.
struct Entry {
    std::string name;
    std::map<std::string, double> values;
};

// The entries of a Google Benchmark JSON file. The format is regular enough
// to read by its keys: every entry is an object with a "name" and numbers.
static std::vector<Entry> read_entries(const std::string &text)
{
    std::vector<Entry> out;
    size_t at = text.find("\"benchmarks\"");
    while (at != std::string::npos) {
        const size_t open = text.find('{', at);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        const std::string body = text.substr(open + 1, close - open - 1);
        Entry e;
        std::istringstream lines(body);
        std::string line;
        while (std::getline(lines, line, ',')) {
            const size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1), colon = line.find(':', q2);
            if (q1 == std::string::npos || q2 == std::string::npos || colon == std::string::npos) continue;
            const std::string key = line.substr(q1 + 1, q2 - q1 - 1);
            std::string value = line.substr(colon + 1);
            const size_t v1 = value.find('"');
            if (v1 != std::string::npos) {
                if (key == "name") e.name = value.substr(v1 + 1, value.find('"', v1 + 1) - v1 - 1);
            } else {
                e.values[key] = std::atof(value.c_str());
            }
        }
        if (!e.name.empty()) out.push_back(e);
        at = close;
    }
    return out;
}

// A line of the plot: (count, ns per item) points.
struct Series {
    const char *label;
    unsigned char rgb[3];
    bool dashed;
    std::vector<std::pair<double, double>> points;
};

// The points of `row` ("BM_Update") for `counter`: the medians of a run with
// repetitions, else the single figures.
static std::vector<std::pair<double, double>> points_of(const std::vector<Entry> &entries, const std::string &row,
                                                        const char *counter)
{
    std::vector<std::pair<double, double>> medians, singles;
    for (const Entry &e : entries) {
        if (e.name.rfind(row + "/", 0) != 0) continue;
        const auto v = e.values.find(counter);
        if (v == e.values.end()) continue;
        const double count = std::atof(e.name.c_str() + row.size() + 1);
        if (e.name.find("_median") != std::string::npos) medians.push_back({count, v->second});
        else if (e.name.find("_mean") == std::string::npos && e.name.find("_stddev") == std::string::npos &&
                 e.name.find("_cv") == std::string::npos)
            singles.push_back({count, v->second});
    }
    return medians.empty() ? singles : medians;
}

//----------------------------------------------------------------------------
// Drawing
//----------------------------------------------------------------------------
static constexpr int W = 960, H = 600;
static constexpr int left = 90, right = 320, top = 40, bottom = 70; // margins; the legend sits right
static Picture plot = {W, H, std::vector<uint8_t>(size_t(W) * H * 3, 255)};

static void dot(int x, int y, const unsigned char *rgb)
{
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    uint8_t *p = &plot.rgb[(size_t(y) * W + size_t(x)) * 3];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
}

static void line(double x0, double y0, double x1, double y1, const unsigned char *rgb, int width, bool dashed)
{
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int steps = int(length) + 1;
    for (int k = 0; k <= steps; ++k) {
        if (dashed && (k / 6) % 2) continue;
        const double t = double(k) / steps;
        const int x = int(std::lround(x0 + t * (x1 - x0))), y = int(std::lround(y0 + t * (y1 - y0)));
        for (int dx = -width / 2; dx <= width / 2; ++dx)
            for (int dy = -width / 2; dy <= width / 2; ++dy) dot(x + dx, y + dy, rgb);
    }
}

static const unsigned char ink[3] = {40, 40, 40};

// The labels, in the arena's block font, 2 pixels a block.
static void text(int x, int y, const std::string &label, const unsigned char *rgb = ink)
{
    picture_text(plot, x, y, label.c_str(), 2, rgb[0], rgb[1], rgb[2]);
}

// Axes: x 10^2.9 .. 10^6.1 items, y 0.03 .. 50 ns (the hit test with its
// index is a small fraction of a ns per pair).
static constexpr double x_lo = 2.9, x_hi = 6.1, y_lo = -1.523, y_hi = 1.7;
static double px(double count) { return left + (std::log10(count) - x_lo) / (x_hi - x_lo) * (W - left - right); }
static double py(double ns) { return H - bottom - (std::log10(ns) - y_lo) / (y_hi - y_lo) * (H - top - bottom); }

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s bench.json bench.png\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text_in;
    text_in << in.rdbuf();
    const std::vector<Entry> entries = read_entries(text_in.str());
    if (entries.empty()) {
        std::fprintf(stderr, "%s: no benchmark figures\n", argv[1]);
        return 1;
    }

    std::vector<Series> series = {
        {"UPDATE", {200, 30, 30}, false, points_of(entries, "BM_Update", "ns")},
        {"STREAMING PASS (BOUND)", {200, 30, 30}, true, points_of(entries, "BM_Update", "bound_ns")},
        {"ADDPARTICLE", {30, 90, 200}, false, points_of(entries, "BM_AddParticle", "ns")},
        {"COPY (BOUND)", {30, 90, 200}, true, points_of(entries, "BM_AddParticle", "bound_ns")},
        {"SWEEP PER SHOT", {20, 150, 60}, false, points_of(entries, "BM_ShotSweep", "ns")},
        {"SWEEP IN PLAY", {230, 130, 0}, false, points_of(entries, "BM_ShotSweepInPlay", "ns")},
        {"HIT TEST IN PLAY PER PAIR", {150, 60, 170}, false, points_of(entries, "BM_HitTestInPlay", "ns")},
    };
    // Each build has its own goals: a row's goal is its time over its
    // goal_ratio.
    struct Goal {
        std::string label;
        double ns;
        unsigned char rgb[3];
    };
    std::vector<Goal> goals;
    const struct {
        const char *row;
        unsigned char rgb[3];
    } goal_rows[] = {{"BM_ShotSweepInPlay", {230, 130, 0}}, {"BM_AddParticle", {30, 90, 200}}, {"BM_HitTestInPlay", {150, 60, 170}}};
    for (const auto &g : goal_rows) {
        const auto ns = points_of(entries, g.row, "ns"), ratio = points_of(entries, g.row, "goal_ratio");
        if (ns.empty() || ratio.empty() || !(ratio[0].second > 0)) continue;
        const double goal = ns[0].second / ratio[0].second;
        char label[32];
        std::snprintf(label, sizeof label, "GOAL %g", std::round(goal * 10) / 10);
        goals.push_back({label, goal, {g.rgb[0], g.rgb[1], g.rgb[2]}});
    }

    // Grid, axes and their labels.
    const unsigned char grid[3] = {225, 225, 225};
    for (int e = 3; e <= 6; ++e) {
        const double c = std::pow(10.0, e);
        line(px(c), py(std::pow(10.0, y_lo)), px(c), py(std::pow(10.0, y_hi)), grid, 1, false);
        const char *names[] = {"1K", "10K", "100K", "1M"};
        text(int(px(c)) - 8, H - bottom + 10, names[e - 3]);
    }
    const struct {
        double ns;
        const char *name;
    } marks[] = {{0.05, "0.05"}, {0.1, "0.1"}, {0.2, "0.2"}, {0.5, "0.5"}, {1, "1"},
                 {2, "2"},       {5, "5"},     {10, "10"},   {20, "20"},   {50, "50"}};
    for (const auto &m : marks) {
        line(px(std::pow(10.0, x_lo)), py(m.ns), px(std::pow(10.0, x_hi)), py(m.ns), grid, 1, false);
        text(left - 40, int(py(m.ns)) - 5, m.name);
    }
    line(left, top, left, H - bottom, ink, 1, false);
    line(left, H - bottom, W - right, H - bottom, ink, 1, false);
    text(left, H - 30, "PARTICLES LIVE / SHOTS IN FLIGHT");
    text(10, 12, "NS PER PARTICLE / SHOT / PAIR (LOG-LOG)");

    for (const auto &g : goals) {
        line(px(std::pow(10.0, x_lo)), py(g.ns), px(std::pow(10.0, x_hi)), py(g.ns), g.rgb, 1, true);
        text(left + 8, int(py(g.ns)) - 14, g.label, g.rgb);
    }
    for (const Series &s : series) {
        for (size_t k = 0; k + 1 < s.points.size(); ++k)
            line(px(s.points[k].first), py(s.points[k].second), px(s.points[k + 1].first),
                 py(s.points[k + 1].second), s.rgb, 3, s.dashed);
        for (const auto &p : s.points)
            for (int dx = -4; dx <= 4; ++dx)
                for (int dy = -4; dy <= 4; ++dy) dot(int(px(p.first)) + dx, int(py(p.second)) + dy, s.rgb);
    }

    // Legend.
    int y = top + 10;
    for (const Series &s : series) {
        line(W - right + 20, y + 5, W - right + 60, y + 5, s.rgb, 3, s.dashed);
        text(W - right + 70, y, s.label);
        y += 28;
    }
    std::string error;
    if (!picture_write_png(argv[2], plot, error)) {
        std::fprintf(stderr, "kit_plot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
