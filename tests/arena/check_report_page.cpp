// check_report_page.cpp - a tournament's report.html as a browser shows it:
// headless Chromium renders the page to a screenshot and dumps its DOM. The
// DOM must hold the duel matrix (a cell per ordered pair of weapons), the
// ratings and a bar with its interval per weapon and figure; the
// screenshot must show the weapons' bar colours, so the SVG was drawn, not
// just written. The page opens with the verdict: the ranking as
// report.json's ratings order it, a sentence per two neighbours, every bar
// chart ranked; an A/B run's page with the test draws its path, ending at
// the ratio report.json holds.
//
// Without Chromium the test says so and is skipped (exit code 77).
//
// usage: arena_check_report_page <arena> <plug-in folder> <work folder>
#include "check_run.h" // check, run, read_png

#include <unistd.h> // access, getuid: where Chromium is, whether it runs as root

#include <algorithm>  // min
#include <cmath>      // NAN, fabs
#include <cstdio>     // the verdict
#include <cstdlib>    // getenv
#include <filesystem> // the work folder
#include <fstream>    // the DOM, report.json
#include <regex>      // figures out of report.json and the page
#include <sstream>    // the DOM's text
#include <string>     // commands
#include <vector>     // the candidates

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int skipped = 77; // CTest's SKIP_RETURN_CODE for this test
static constexpr int weapons = 4;
static constexpr int figures = 7; // and Quenral's hits per fragment apart

// Colours of the page's bars.
struct Colour {
    const char *what;
    int r, g, b;
};
static constexpr Colour page_colours[] = {
    {"Tormak's bars", 0xe0, 0x7b, 0x00},
    {"Velstra's bars", 0x2e, 0x9e, 0x3e},
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
static std::string chromium_path()
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        for (const char *name : {"chromium", "chromium-browser"})
            if (access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
}

static std::string quoted(const std::string &s) { return "'" + s + "'"; }

static int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Pixels of `img` within 12 of the colour in every channel.
static int pixels_of(const Picture &img, const Colour &c)
{
    int n = 0;
    for (size_t i = 0; i + 2 < img.rgb.size(); i += 3)
        if (std::abs(img.rgb[i] - c.r) <= 12 && std::abs(img.rgb[i + 1] - c.g) <= 12 &&
            std::abs(img.rgb[i + 2] - c.b) <= 12)
            ++n;
    return n;
}

static std::string read_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The part of `d` from the element with `id` to the end of its svg.
static std::string svg_of(const std::string &d, const std::string &id)
{
    const size_t at = d.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    const size_t end = d.find("</svg>", at);
    return d.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Each bar's label's leading number, top to bottom ("+inf" as a huge one).
static std::vector<double> bar_values(const std::string &svg)
{
    std::vector<double> out;
    const std::regex label("class=\"bar-label\"[^>]*>([-+]?)([0-9.]+|inf)");
    for (std::sregex_iterator it(svg.begin(), svg.end(), label), end; it != end; ++it) {
        const double v = (*it)[2] == "inf" ? 1e300 : std::stod((*it)[2]);
        out.push_back((*it)[1] == "-" ? -v : v);
    }
    return out;
}

static bool descending(const std::vector<double> &v)
{
    for (size_t k = 1; k < v.size(); ++k)
        if (v[k] > v[k - 1]) return false;
    return !v.empty();
}

// The weapons of the verdict's ranking line, in its order.
static std::vector<std::string> ranking_of(const std::string &d)
{
    std::vector<std::string> names;
    const size_t at = d.find("Ranked by their ratings from the duels: ");
    if (at == std::string::npos) return names;
    const std::string line = d.substr(at, d.find("</p>", at) - at);
    const std::regex name("(?:: |, )([A-Za-z]+) \\(");
    for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
}

// The ranking agrees with report.json's ratings: bounds from below first,
// then the rated weapons from the highest rating down, bounds from above,
// then the weapons with no rating.
static bool ranking_follows(const std::vector<std::string> &ranking, const std::string &json)
{
    const std::regex rating("\"weapon\": \"([A-Za-z]+)\", \"rating\": \\{\"value\": ([-0-9.e]+|null)[^}]*\\}, "
                            "\"kind\": \"([a-z_]+)\", \"bound\": ([-0-9.e]+|null)");
    std::vector<double> keys;
    for (const std::string &w : ranking) {
        double key = NAN;
        for (std::sregex_iterator it(json.begin(), json.end(), rating), end; it != end; ++it) {
            if ((*it)[1] != w) continue;
            const std::string kind = (*it)[3];
            const double bound = (*it)[4] == "null" ? 0 : std::stod((*it)[4]);
            if (kind == "none")
                key = -2e9;
            else if (kind == "at_least" || kind == "at_most")
                key = (kind == "at_least" ? 1e9 : -1e9) + bound;
            else if ((*it)[2] != "null")
                key = std::stod((*it)[2]);
        }
        if (std::isnan(key)) return false;
        keys.push_back(key);
    }
    return descending(keys);
}

// Renders `url` with `browser`: the screenshot to `shot`, the DOM's text back.
static std::string render(const std::string &browser, const std::string &url, const std::string &shot,
                          const std::string &work)
{
    const std::string dom = shot.substr(0, shot.size() - 4) + "-dom.html", log = work + "/chromium.log";
    run({"/bin/sh", "-c",
         browser + " --screenshot=" + quoted(shot) + " " + quoted(url) + " >" + quoted(log) + " 2>&1"});
    run({"/bin/sh", "-c", browser + " --dump-dom " + quoted(url) + " >" + quoted(dom) + " 2>>" + quoted(log)});
    return read_text(dom);
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: arena_check_report_page <arena> <plug-in folder> <work folder>\n");
        return 2;
    }
    const std::string arena = argv[1], plugins = argv[2], work = fs::absolute(argv[3]).string();
    const std::string chromium = chromium_path();
    if (chromium.empty()) {
        std::printf("SKIPPED: no chromium on PATH to render report.html (Debian: apt-get install chromium; "
                    "tools/packages page lists it)\n");
        return skipped;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    const std::string report = work + "/report";
    const int rc = run({arena, "--plugins", plugins, "--report", report, "--tournament", "4", "--duels", "1",
                        "--frames", "300", "--seed", "21", "--jobs", "2"});
    check(rc == 0, "the tournament ran (exit code " + std::to_string(rc) + ")");

    // A fresh profile each run, nothing fetched or updated; the sandbox
    // cannot start as root, so only then is it left out.
    std::string browser = "timeout 120 " + quoted(chromium) +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --hide-scrollbars --window-size=1200,2600"
                          " --user-data-dir=" +
                          quoted(work + "/profile");
    if (getuid() == 0) browser += " --no-sandbox";
    // 2,600 pixels tall: the duels' tables above reach past 1,600, and the
    // free-for-all bars below them must be in the picture.
    const std::string shot = work + "/report.png", log = work + "/chromium.log";
    const std::string d = render(browser, "file://" + report + "/report.html", shot, work);
    check(count(d, "id=\"duel-matrix\"") == 1, "the page holds the duel matrix");
    check(count(d, "class=\"cell\"") == weapons * (weapons - 1),
          "... a cell for each of the " + std::to_string(weapons * (weapons - 1)) + " ordered pairs");
    check(count(d, "id=\"ratings\"") == 1, "... and the ratings");
    check(count(d, "id=\"pair-table\"") == 1, "... the Elo difference of every two weapons");
    check(count(d, "id=\"differences\"") == 1, "the free-for-all differences");
    check(d.find("intervals, each at 95 %") != std::string::npos, "the page says how many intervals it shows");
    check(count(d, "class=\"figure-bars\"") == figures + 2,
          "a chart per free-for-all figure, Quenral's hits per fragment apart, and the ratings'");
    check(count(d, "class=\"bar\"") >= weapons * figures,
          "... with a bar per weapon (" + std::to_string(count(d, "class=\"bar\"")) + ")");
    check(count(d, "class=\"interval\"") >= weapons * (figures - 1), "... and their intervals");
    check(d.find("arena --tournament 4 --duels 1 --seed 21") != std::string::npos, "the page names its command");

    // The verdict, before the tables it comes from.
    const std::string json = read_text(report + "/report.json");
    const std::vector<std::string> ranking = ranking_of(d);
    check(d.find("id=\"verdict\"") != std::string::npos && d.find("id=\"verdict\"") < d.find("id=\"duel-matrix\""),
          "the page opens with the verdict");
    check(ranking.size() == weapons, "... ranking the " + std::to_string(weapons) + " weapons");
    check(ranking_follows(ranking, json), "... in the order of report.json's ratings");
    check(count(d, "class=\"verdict\"") == weapons, "... with a sentence per two neighbours in it");
    for (size_t k = 0; k + 1 < ranking.size(); ++k) {
        const std::string &a = ranking[k], &b = ranking[k + 1];
        const bool said = d.find(a + " is stronger than " + b + ":") != std::string::npos ||
                          d.find(b + " is stronger than " + a + " in their duels") != std::string::npos ||
                          d.find(a + " and " + b + " are not told apart after ") != std::string::npos;
        check(said, "... " + a + " against " + b + " in words");
    }
    const std::string rated = svg_of(d, "ratings");
    size_t at = 0;
    bool same_order = true;
    for (const std::string &w : ranking) {
        const size_t next = rated.find(">" + w + "</text>", at);
        same_order = same_order && next != std::string::npos;
        at = next;
    }
    check(same_order, "the ratings' bars in the ranking's order");
    for (const char *key : {"fired_per_ship_minute", "kills_per_death", "hits_per_shot"}) {
        const std::string chart = svg_of(d, std::string("bars-") + key);
        check(descending(bar_values(chart)), std::string("the bars of ") + key + " ranked, highest first");
    }
    check(svg_of(d, "bars-hits_per_shot").find(">Quenral</text>") == std::string::npos &&
              svg_of(d, "bars-hits-per-fragment").find(">Quenral</text>") != std::string::npos,
          "Quenral's hits per fragment apart from the others' hits per shot");

    // An A/B run with the test: Velstra against Tormak, under other file names.
    fs::create_directories(work + "/ab");
    fs::copy_file(plugins + "/Velstra.so", work + "/ab/Old.so", fs::copy_options::overwrite_existing);
    fs::copy_file(plugins + "/Tormak.so", work + "/ab/New.so", fs::copy_options::overwrite_existing);
    const std::string ab = work + "/ab-report";
    const int ab_rc =
        run({arena, "--plugins", plugins, "--report", ab, "--ab", work + "/ab/Old.so", work + "/ab/New.so", "--sprt",
             "elo0=0", "elo1=100", "--max-pairs", "60", "--frames", "300", "--seed", "1", "--jobs", "2"});
    check(ab_rc == 0, "the A/B run ran (exit code " + std::to_string(ab_rc) + ")");
    const std::string ab_dom = render(browser, "file://" + ab + "/report.html", work + "/ab.png", work);
    const std::string ab_json = read_text(ab + "/report.json");
    std::smatch m;
    const bool decided = std::regex_search(ab_json, m, std::regex("\"verdict\": \"(H[01])\", \"llr\": ([-0-9.e]+)"));
    std::smatch pairs;
    const std::string ab_part = ab_json.substr(std::min(ab_json.size(), ab_json.find("\"ab\": {")));
    std::regex_search(ab_part, pairs, std::regex("\"pairs\": ([0-9]+)"));
    check(decided, "the A/B test decided within 60 pairs");
    check(decided && ab_dom.find(std::string(m[1]) + " accepted after " + std::string(pairs[1]) + " pairs") !=
                         std::string::npos,
          "... and its page says which, after how many pairs");
    check(ab_dom.find("id=\"ab-verdict\"") < ab_dom.find("id=\"sprt-path\"") &&
              ab_dom.find("id=\"sprt-path\"") != std::string::npos,
          "... drawing the test's path after the verdict");
    std::smatch last;
    const bool drawn = std::regex_search(ab_dom, last, std::regex("class=\"llr-last\">([-0-9.]+)<"));
    check(decided && drawn && std::fabs(std::stod(last[1]) - std::stod(m[2])) < 1e-3,
          "... ending at report.json's ratio (" + (drawn ? std::string(last[1]) : std::string("none")) + ")");
    check(count(ab_dom, "class=\"sprt-bound\"") == 3, "... over its two bounds and 0");

    const Picture img = read_png(shot);
    check(img.width == 1200 && img.height == 2600, "Chromium took a 1200x2600 screenshot (see " + log + ")");
    for (const Colour &c : page_colours) {
        const int n = pixels_of(img, c);
        check(n > 200, std::string("the screenshot shows ") + c.what + " (" + std::to_string(n) + " pixels)");
    }
    std::printf("%s\n", check_failures() ? "report page: FAILED" : "report page: passed");
    return check_failures() ? 1 : 0;
}
