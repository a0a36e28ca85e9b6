// check_report_page.cpp - a tournament's report.html as a browser shows it:
// headless Chromium renders the page to a screenshot and dumps its DOM. The
// DOM must hold the duel matrix (a cell per ordered pair of weapons), the
// ratings and a bar with its interval per weapon and figure; the
// screenshot must show the weapons' bar colours, so the SVG was drawn, not
// just written.
//
// Without Chromium the test says so and is skipped (exit code 77).
//
// usage: arena_check_report_page <arena> <plug-in folder> <work folder>
#include "check_run.h" // check, run, read_png

#include <unistd.h> // access, getuid: where Chromium is, whether it runs as root

#include <cstdio>     // the verdict
#include <cstdlib>    // getenv
#include <filesystem> // the work folder
#include <fstream>    // the DOM
#include <sstream>    // the DOM's text
#include <string>     // commands
#include <vector>     // the candidates

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int skipped = 77; // CTest's SKIP_RETURN_CODE for this test
static constexpr int weapons = 4;
static constexpr int figures = 7;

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
    const std::string page = quoted("file://" + report + "/report.html");
    const std::string shot = work + "/report.png", dom = work + "/dom.html", log = work + "/chromium.log";
    run({"/bin/sh", "-c", browser + " --screenshot=" + quoted(shot) + " " + page + " >" + quoted(log) + " 2>&1"});
    run({"/bin/sh", "-c", browser + " --dump-dom " + page + " >" + quoted(dom) + " 2>>" + quoted(log)});

    std::ifstream in(dom);
    std::stringstream text;
    text << in.rdbuf();
    const std::string d = text.str();
    check(count(d, "id=\"duel-matrix\"") == 1, "the page holds the duel matrix");
    check(count(d, "class=\"cell\"") == weapons * (weapons - 1),
          "... a cell for each of the " + std::to_string(weapons * (weapons - 1)) + " ordered pairs");
    check(count(d, "id=\"ratings\"") == 1, "... and the ratings");
    check(count(d, "id=\"pair-table\"") == 1, "... the Elo difference of every two weapons");
    check(count(d, "id=\"differences\"") == 1, "the free-for-all differences");
    check(d.find("intervals, each at 95 %") != std::string::npos, "the page says how many intervals it shows");
    check(count(d, "class=\"figure-bars\"") == figures + 1, "a chart per free-for-all figure, and the ratings'");
    check(count(d, "class=\"bar\"") >= weapons * figures,
          "... with a bar per weapon (" + std::to_string(count(d, "class=\"bar\"")) + ")");
    check(count(d, "class=\"interval\"") >= weapons * (figures - 1), "... and their intervals");
    check(d.find("arena --tournament 4 --duels 1 --seed 21") != std::string::npos, "the page names its command");

    const Picture img = read_png(shot);
    check(img.width == 1200 && img.height == 2600, "Chromium took a 1200x2600 screenshot (see " + log + ")");
    for (const Colour &c : page_colours) {
        const int n = pixels_of(img, c);
        check(n > 200, std::string("the screenshot shows ") + c.what + " (" + std::to_string(n) + " pixels)");
    }
    std::printf("%s\n", check_failures() ? "report page: FAILED" : "report page: passed");
    return check_failures() ? 1 : 0;
}
