// view.cpp - camera, star field and HUD of the arena.
//
// Everything here uses the same OpenGL 1.x immediate mode as the plug-ins,
// so the arena runs on any context that can run them. Text uses the
// built-in block font (font.h).
#include "view.h"

#include "arena_math.h"    // pi: the rings drawn around ships
#include "battle.h"        // the records and the score
#include "font.h"          // the block font of the HUD
#include "pilot.h"         // how long the pilots leave a new player be
#include "plugin_roster.h" // the weapons' colours
#include "ship_grid.h"     // the camera counts only the ships near each

#include <GL/gl.h>

#include <algorithm> // sort, clamp
#include <cmath>     // pow, atan2: where an edge marker points
#include <cstdint>
#include <cstdio>  // snprintf
#include <cstring> // strlen: centred text
#include <string>  // notices, made legible
#include <vector>

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr double view_margin = 140.0;    // world units around the ships
static constexpr double view_min_half = 260.0;  // never closer than this
static constexpr double ship_size = 32.0;       // world units of the ship quad
static constexpr double ship_min_pixels = 14.0; // never farther out than a ship this size
static constexpr double view_follow = 0.06;     // share of the way per 16 ms
static constexpr double star_cell = 256.0;      // world units per star tile
static constexpr int star_cells_max = 48;       // tiles per axis before stars thin out
static constexpr int font_scale = 2;            // pixels per font block

// The slot colours of the HUD, one per weapon: the roster's, hues far apart
// (orange, yellow, green, pink), and cyan for a weapon from elsewhere, in a
// place of its own or in the place of one of the four (--extra-weapon flies
// in Drusk's): the colour tells the weapon, not its place.
static constexpr float extra_weapon_color[3] = {0.55f, 0.9f, 1.0f};
static const float *slot_color(int slot)
{
    if (slot >= SLOT_COUNT) return extra_weapon_color;
    const PluginRosterEntry *own = plugin_roster_weapon(slot);
    return std::strcmp(weapon_name(slot), own->name) == 0 ? own->color : extra_weapon_color;
}
static constexpr int line_height = 6 * font_scale + 3; // a line of HUD text
static constexpr int edge_marker_inset = 22;           // pixels from the frame's edge to a marker's tip
static constexpr int edge_marker_merge = 70;           // markers closer than this (labels touch) are one group

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
struct Camera {
    double cx = 0.0, cy = 0.0, half_h = 400.0;
    bool placed = false;
    double left = 0, bottom = 0, width = 1, height = 1; // the last frame's world rectangle
    int pixels_w = 1, pixels_h = 1;
    int anchor = -1; // the ship the camera follows when no human flies
};
static Camera camera;

// A group must be this many ships larger before the camera leaves the ship
// it follows for another: it does not swing between groups of a similar size.
static constexpr int anchor_hysteresis = 2;

//----------------------------------------------------------------------------
// Drawing helpers
//----------------------------------------------------------------------------
// Width in pixels of `text` drawn `scale` pixels a block.
static int text_width(const char *text, int scale = font_scale)
{
    return static_cast<int>(std::strlen(text)) * font_advance * scale;
}

// Text in pixel coordinates, top left at (x, y); returns its width.
static int draw_text(int x, int y, const char *text, float r, float g, float b, float a = 1.0f, int scale = font_scale)
{
    const int s = scale;
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    int pen = x;
    for (const char *p = text; *p; ++p, pen += font_advance * s) {
        const char *rows = font_glyph(*p);
        if (!rows) continue;
        for (int i = 0; i < font_columns * font_rows && rows[i]; ++i) {
            if (rows[i] != '#') continue;
            const int bx = pen + (i % font_columns) * s, by = y + (i / font_columns) * s;
            glVertex2i(bx, by);
            glVertex2i(bx + s, by);
            glVertex2i(bx + s, by + s);
            glVertex2i(bx, by + s);
        }
    }
    glEnd();
    return pen - x;
}

static void fill_rect(double x, double y, double w, double h, float r, float g, float b, float a)
{
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex2d(x, y);
    glVertex2d(x + w, y);
    glVertex2d(x + w, y + h);
    glVertex2d(x, y + h);
    glEnd();
}

static void draw_ring(double x, double y, double radius, float r, float g, float b, float a)
{
    glColor4f(r, g, b, a);
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 32; ++k) glVertex2d(x + radius * std::cos(k * pi / 16), y + radius * std::sin(k * pi / 16));
    glEnd();
}

// A dark panel behind HUD text, so it reads over anything drawn below.
static void backing(double x, double y, double w, double h, float a = 0.6f)
{
    fill_rect(x, y, w, h, 0.0f, 0.0f, 0.0f, a);
}

// Text on its own panel, top left at (x, y).
static void draw_label(int x, int y, const char *text, const float *c, float a = 1.0f)
{
    backing(x - 2, y - 2, text_width(text) + 3, 6 * font_scale + 3, 0.55f);
    draw_text(x, y, text, c[0], c[1], c[2], a);
}

// `text` as the HUD font can draw it: every character it has no glyph for,
// but the space, becomes '?', so a notice never shows as an empty panel.
static std::string legible(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        if (c != ' ' && !font_glyph(c)) c = '?';
    return out;
}

// `text` broken into lines of at most `columns` characters at spaces; a
// word longer than a line (a path) keeps its end, which names the file.
static std::vector<std::string> wrap_lines(const std::string &text, size_t columns)
{
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (word.size() > columns) word = "..." + word.substr(word.size() - (columns - 3));
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A bar of `fraction` full, with a dim backing.
static void draw_bar(double x, double y, double w, double h, double fraction, float r, float g, float b)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    fill_rect(x - 1, y - 1, w + 2, h + 2, 0.0f, 0.0f, 0.0f, 0.6f);
    fill_rect(x, y, w * fraction, h, r, g, b, 0.9f);
}

// Cheap hash for the star field: the same tile always has the same stars.
static uint32_t tile_hash(int64_t tx, int64_t ty, uint32_t k)
{
    uint64_t h =
        static_cast<uint64_t>(tx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(ty) * 0xC2B2AE3D27D4EB4Full ^ k;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

static void draw_stars()
{
    const int64_t tx0 = static_cast<int64_t>(std::floor(camera.left / star_cell));
    const int64_t ty0 = static_cast<int64_t>(std::floor(camera.bottom / star_cell));
    const int64_t tx1 = static_cast<int64_t>(std::floor((camera.left + camera.width) / star_cell));
    const int64_t ty1 = static_cast<int64_t>(std::floor((camera.bottom + camera.height) / star_cell));
    // Far out, only every n-th tile keeps its stars.
    const int64_t stride = std::max<int64_t>(1, std::max(tx1 - tx0, ty1 - ty0) / star_cells_max + 1);
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    for (int64_t ty = ty0; ty <= ty1; ++ty) {
        for (int64_t tx = tx0; tx <= tx1; ++tx) {
            if (((tx % stride) + stride) % stride != 0 || ((ty % stride) + stride) % stride != 0) continue;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t h = tile_hash(tx, ty, k);
                const double x = (static_cast<double>(tx) + (h & 0xFFFF) / 65536.0) * star_cell;
                const double y = (static_cast<double>(ty) + (h >> 16) / 65536.0) * star_cell;
                const float lum = 0.25f + 0.35f * static_cast<float>((h >> 8) & 0xFF) / 255.0f;
                glColor4f(lum, lum, lum + 0.1f, 1.0f);
                glVertex2d(x, y);
            }
        }
    }
    glEnd();
}

//----------------------------------------------------------------------------
// Camera
//----------------------------------------------------------------------------
// The half height of the world rectangle that frames a box of `w` x `h`
// units with the margin, at this aspect.
static double half_for(double w, double h, double aspect)
{
    return std::max(h / 2 + view_margin, (w / 2 + view_margin) / aspect);
}

// The box the camera frames: the anchor ship (the human's, living or a
// wreck, kept in the middle; else the one with the most living ships near
// it), then the other living ships nearest to it, each as long as the box
// still fits the farthest zoom that keeps ships readable. False when there
// is nothing to look at.
static bool framed_box(const std::vector<TShipRec> &recs, int human, double aspect, double max_half, double box[4])
{
    const size_t n = recs.size();
    auto in_reach = [&](size_t a, size_t b) {
        return half_for(std::fabs(recs[a].x - recs[b].x), std::fabs(recs[a].y - recs[b].y), aspect) <= max_half;
    };
    int anchor = human >= 0 && static_cast<size_t>(human) < n ? human : -1;
    if (anchor < 0) {
        // in_reach needs |dx| and |dy| within these (half_for's two terms),
        // so only the ships the grid files that near are tested.
        const double reach_w = 2 * (max_half * aspect - view_margin) + 1, reach_h = 2 * (max_half - view_margin) + 1;
        const bool boxed = aspect > 0 && reach_w > 0 && reach_h > 0;
        ShipGrid grid;
        if (boxed) grid_build(grid, recs, std::max(reach_w, reach_h) / 2);
        auto group = [&](size_t i) {
            const NearTest near = [&](size_t a, size_t b) { return recs[b].alive && in_reach(a, b); };
            return boxed ? count_near_grid(i, recs, grid, reach_w, reach_h, near) : count_near_all(i, n, near);
        };
        int best = 0;
        for (size_t i = 0; i < n; ++i) {
            const int near = recs[i].alive ? group(i) : 0;
            if (near > best) {
                best = near;
                anchor = static_cast<int>(i);
            }
        }
        const int kept = camera.anchor;
        if (kept >= 0 && static_cast<size_t>(kept) < n && recs[static_cast<size_t>(kept)].alive &&
            group(static_cast<size_t>(kept)) + anchor_hysteresis >= best)
            anchor = kept;
        camera.anchor = anchor;
    }
    if (anchor < 0) return false;
    const TShipRec &a = recs[static_cast<size_t>(anchor)];
    std::vector<size_t> others;
    for (size_t i = 0; i < n; ++i)
        if (recs[i].alive && static_cast<int>(i) != anchor) others.push_back(i);
    std::sort(others.begin(), others.end(), [&](size_t p, size_t q) {
        return std::hypot(recs[p].x - a.x, recs[p].y - a.y) < std::hypot(recs[q].x - a.x, recs[q].y - a.y);
    });
    box[0] = box[2] = a.x;
    box[1] = box[3] = a.y;
    if (anchor == human) {
        // The human's ship stays in the middle: the box grows evenly around it.
        double ex = 0.0, ey = 0.0;
        for (size_t i : others) {
            const double nx = std::max<double>(ex, std::fabs(recs[i].x - a.x));
            const double ny = std::max<double>(ey, std::fabs(recs[i].y - a.y));
            if (half_for(2 * nx, 2 * ny, aspect) > max_half) continue;
            ex = nx, ey = ny;
        }
        box[0] = a.x - ex, box[1] = a.y - ey, box[2] = a.x + ex, box[3] = a.y + ey;
        return true;
    }
    for (size_t i : others) {
        const double x0 = std::min<double>(box[0], recs[i].x), x1 = std::max<double>(box[2], recs[i].x);
        const double y0 = std::min<double>(box[1], recs[i].y), y1 = std::max<double>(box[3], recs[i].y);
        if (half_for(x1 - x0, y1 - y0, aspect) > max_half) continue;
        box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
    }
    return true;
}

static void follow_ships(double aspect, int pixels_h, int human, int frame_ms, bool snap)
{
    // Never so far out that a ship is drawn smaller than this many pixels.
    const double max_half = std::max(view_min_half, pixels_h * ship_size / (2.0 * ship_min_pixels));
    if (snap) camera.anchor = -1; // a new battle: choose afresh
    double box[4];
    if (!framed_box(battle_records(), human, aspect, max_half, box)) {
        if (camera.placed) return;               // everyone dead: hold still over the wrecks
        box[0] = box[1] = box[2] = box[3] = 0.0; // nothing alive yet: look at the origin
    }
    const double cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    const double half = std::clamp(half_for(box[2] - box[0], box[3] - box[1], aspect), view_min_half, max_half);
    if (snap || !camera.placed) {
        camera.cx = cx;
        camera.cy = cy;
        camera.half_h = half;
        camera.placed = true;
        return;
    }
    // The same smoothing whatever the frame rate.
    const double k = 1.0 - std::pow(1.0 - view_follow, std::clamp(frame_ms, 1, 200) / 16.0);
    camera.cx += (cx - camera.cx) * k;
    camera.cy += (cy - camera.cy) * k;
    // Zoom out quicker than in, so ships leaving the box stay visible.
    const double kz = half > camera.half_h ? std::min(1.0, 2.0 * k) : k;
    camera.half_h += (half - camera.half_h) * kz;
}

void view_begin_frame(int width, int height, int human_ship, int frame_ms, bool snap)
{
    const double aspect = static_cast<double>(width) / std::max(1, height);
    follow_ships(aspect, height, human_ship, frame_ms, snap);
    camera.height = 2.0 * camera.half_h;
    camera.width = camera.height * aspect;
    camera.left = camera.cx - camera.width / 2;
    camera.bottom = camera.cy - camera.half_h;
    camera.pixels_w = width;
    camera.pixels_h = height;

    glViewport(0, 0, width, height);
    glClearColor(0.02f, 0.025f, 0.05f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(camera.left, camera.left + camera.width, camera.bottom, camera.bottom + camera.height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    draw_stars();
}

bool view_world_to_pixel(double x, double y, double &px, double &py)
{
    px = (x - camera.left) / camera.width * camera.pixels_w;
    py = (1.0 - (y - camera.bottom) / camera.height) * camera.pixels_h;
    return px >= 0 && py >= 0 && px < camera.pixels_w && py < camera.pixels_h;
}

double view_pixels_per_unit() { return camera.pixels_h / camera.height; }

//----------------------------------------------------------------------------
// HUD
//----------------------------------------------------------------------------
// A panel of the HUD in pixels. The marks over the battle (labels, bars)
// keep out of the panels: the panels are translucent, and a label read
// through the score table turned its rows into other numbers.
struct PanelRect {
    int x, y, w, h;
};

// Rows of the score table for `ships` ships in a frame `height` high: how
// many are shown and how many counted in one line below them.
static void score_table_rows(int height, int ships, int &shown, int &hidden)
{
    const int line = 6 * font_scale + 3;
    const int fit = std::max(3, (height / 3) / line - 2);
    shown = std::min(ships, fit);
    hidden = ships - shown;
}

// The panels at the top: the score table (left) and the status (right).
static std::vector<PanelRect> hud_panels(int width, int height)
{
    const int line = 6 * font_scale + 3;
    int shown = 0, hidden = 0;
    score_table_rows(height, static_cast<int>(battle_records().size()), shown, hidden);
    return {{5, 5, 200, line * (shown + 1 + (hidden ? 1 : 0)) + 8}, {width - 255, 5, 245, line * 4 + 8}};
}

// Whether the box at (x, y), w by h, touches one of `panels`.
static bool under_panel(const std::vector<PanelRect> &panels, double x, double y, double w, double h)
{
    for (const PanelRect &p : panels)
        if (x < p.x + p.w && x + w > p.x && y < p.y + p.h && y + h > p.y) return true;
    return false;
}

static void draw_ship_marks(const HudInfo &info, const std::vector<PanelRect> &panels)
{
    const std::vector<TShipRec> &recs = battle_records();
    const std::vector<ShipBook> &books = battle_books();
    const double half = std::max(16.0 * view_pixels_per_unit(), 6.0);
    char label[16];
    for (size_t i = 0; i < recs.size(); ++i) {
        const TShipRec &r = recs[i];
        double px, py;
        if (!view_world_to_pixel(r.x, r.y, px, py)) continue;
        const int slot = battle_ship_slot(static_cast<int>(i));
        const float *c = slot_color(slot);
        const bool human = static_cast<int>(i) == info.human_ship;
        if (r.alive) {
            // Bars below the ship, the label above: the ship itself stays clear.
            const double bx = px - 16, by = py + half + 5;
            const double hull = r.hull / 100.0;
            if (!under_panel(panels, bx, by, 32, 7)) {
                draw_bar(bx, by, 32, 3, hull, static_cast<float>(1.0 - hull), static_cast<float>(0.3 + 0.7 * hull),
                         0.2f);
                draw_bar(bx, by + 5, 32, 2, r.energy / 100.0, 0.3f, 0.6f, 1.0f);
            }
            std::snprintf(label, sizeof label, human ? "%d YOU" : "%d", r.id);
            const int lx = static_cast<int>(px) - 4, ly = static_cast<int>(py - half) - 16;
            if (!under_panel(panels, lx - 2, ly - 2, text_width(label) + 3, 6 * font_scale + 3))
                draw_label(lx, ly, label, c);
            // A ring while the host spares the ship after its spawn.
            if (books[i].spawn_shield > 0) draw_ring(px, py, half + 4, 0.6f, 0.9f, 1.0f, 0.6f);
        } else {
            // A wreck: the respawn count, 1 up to 100.
            std::snprintf(label, sizeof label, "%d", r.id);
            static constexpr float wreck_grey[3] = {0.5f, 0.5f, 0.5f};
            const int lx = static_cast<int>(px) - 4, ly = static_cast<int>(py) - 12;
            if (under_panel(panels, lx - 2, ly - 2, text_width(label) + 3, 6 * font_scale + 3 + 14)) continue;
            draw_label(lx, ly, label, wreck_grey, 0.8f);
            draw_bar(px - 16, py, 32, 2, r.hull / 100.0, 0.5f, 0.5f, 0.5f);
        }
    }
}

// The score table, top left; the pixel row below it.
static int draw_score_table(int height, const HudInfo &info)
{
    const std::vector<TShipRec> &recs = battle_records();
    const std::vector<ShipBook> &books = battle_books();
    // The human's row first, then the leaders; only as many rows as fit in
    // the top third of the frame, the rest counted in one line.
    std::vector<int> order;
    for (size_t i = 0; i < recs.size(); ++i)
        if (static_cast<int>(i) != info.human_ship) order.push_back(static_cast<int>(i));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const ShipBook &x = books[static_cast<size_t>(a)], &y = books[static_cast<size_t>(b)];
        return x.kills != y.kills ? x.kills > y.kills : x.deaths < y.deaths;
    });
    if (info.human_ship >= 0 && static_cast<size_t>(info.human_ship) < recs.size())
        order.insert(order.begin(), info.human_ship);
    const int x = 10, line = 6 * font_scale + 3;
    int shown = 0, hidden = 0;
    score_table_rows(height, static_cast<int>(order.size()), shown, hidden);
    int y = 10;
    fill_rect(x - 5, y - 5, 200, line * (shown + 1 + (hidden ? 1 : 0)) + 8, 0.0f, 0.0f, 0.0f, 0.35f);
    draw_text(x, y, "SHIP KILLS DEATHS WEAPON", 0.8f, 0.8f, 0.9f);
    y += line;
    char row[64];
    for (int k = 0; k < shown; ++k) {
        const int i = order[static_cast<size_t>(k)];
        const TShipRec &r = recs[static_cast<size_t>(i)];
        const ShipBook &b = books[static_cast<size_t>(i)];
        const int slot = battle_ship_slot(i);
        const float *c = slot_color(slot);
        std::snprintf(row, sizeof row, "%c%3d %5d %6d %s", i == info.human_ship ? '>' : ' ', r.id, b.kills, b.deaths,
                      weapon_name(slot));
        const float dim = r.alive ? 1.0f : 0.5f;
        draw_text(x - 4 * font_scale, y, row, c[0] * dim, c[1] * dim, c[2] * dim);
        y += line;
    }
    if (hidden) {
        std::snprintf(row, sizeof row, " +%d MORE", hidden);
        draw_text(x - 4 * font_scale, y, row, 0.6f, 0.6f, 0.7f);
    }
    return 10 + line * (shown + 1 + (hidden ? 1 : 0)) + 3;
}

// The human's ship destroyed: what happened and when it comes back, on a
// panel of its own no lower than `top` (below the notices). A wreck's hull
// counts from 1 to 100 at 60 a second of reported frame time.
static void draw_human_state(int width, int height, const HudInfo &info, int top)
{
    if (info.human_ship < 0 || static_cast<size_t>(info.human_ship) >= battle_records().size()) return;
    const TShipRec &r = battle_records()[static_cast<size_t>(info.human_ship)];
    const ShipBook &b = battle_books()[static_cast<size_t>(info.human_ship)];
    char text[64];
    const int y = std::max(height / 3, top);
    if (!r.alive) {
        const int big = 3 * font_scale;
        const char *title = "DESTROYED";
        // NOLINTBEGIN(bugprone-integer-division): the panels sit on whole pixels
        const double left_s = std::max(0.0, (100.0 - r.hull) / 60.0);
        std::snprintf(text, sizeof text, "RESPAWN IN %.1f S", left_s);
        const int w = std::max({text_width(title, big), text_width(text), 200});
        backing((width - w) / 2 - 12, y - 10, w + 24, 8 * big + 16 + 6 + 16, 0.7f);
        draw_text((width - text_width(title, big)) / 2, y, title, 1.0f, 0.35f, 0.3f, 1.0f, big);
        draw_text((width - text_width(text)) / 2, y + 8 * big, text, 0.9f, 0.9f, 0.9f);
        draw_bar(width / 2 - 100, y + 8 * big + 16, 200, 6, (r.hull - 1.0) / 99.0, 0.5f, 0.8f, 1.0f);
    } else if (b.spawn_shield > 0) {
        std::snprintf(text, sizeof text, "SPAWN SHIELD %.1f S", b.spawn_shield * info.frame_ms / 1000.0);
        backing((width - text_width(text)) / 2 - 6, y - 4, text_width(text) + 12, line_height + 4, 0.6f);
        draw_text((width - text_width(text)) / 2, y, text, 0.6f, 0.9f, 1.0f, 0.9f);
    } else if (const int grace = pilot_human_grace_left()) {
        // A new player who has touched no key: how long the pilots hold off.
        std::snprintf(text, sizeof text, "PILOTS LEAVE YOU BE %.1f S, UNTIL YOU FLY OR FIRE",
                      grace * info.frame_ms / 1000.0);
        backing((width - text_width(text)) / 2 - 6, y - 4, text_width(text) + 12, line_height + 4, 0.6f);
        draw_text((width - text_width(text)) / 2, y, text, 0.6f, 0.9f, 1.0f, 0.9f);
        // NOLINTEND(bugprone-integer-division)
    }
}

// A reload or refusal notice (--reload) in the middle, below the panels at
// the top, made legible and broken into lines that fit the frame; the pixel
// row below it (`top` without a notice).
static int draw_notice(int width, int top, const std::string &notice)
{
    if (notice.empty()) return top;
    const int room = std::max(20, width - 40);
    const std::vector<std::string> lines =
        wrap_lines(legible(notice), static_cast<size_t>(room / (font_advance * font_scale)));
    int w = 0;
    for (const std::string &l : lines) w = std::max(w, text_width(l.c_str()));
    const int h = line_height * static_cast<int>(lines.size());
    backing(width / 2 - w / 2 - 8, top, w + 16, h + 8, 0.75f); // NOLINT(bugprone-integer-division): whole pixels
    int y = top + 5;
    for (const std::string &l : lines) {
        draw_text(width / 2 - text_width(l.c_str()) / 2, y, l.c_str(), 1.0f, 0.85f, 0.3f);
        y += line_height;
    }
    return top + h + 8;
}

// A marker at the frame's edge towards each ship out of view, so a ship far
// from the others still knows where the fight is: a triangle pointing at
// it and its id, or, for ships whose markers would crowd together, one
// marker with their number.
// They keep within the frame less `top` and `bottom` pixels, clear of the
// panels and the key help.
static void draw_edge_markers(int width, int height, int top, int bottom)
{
    const std::vector<TShipRec> &recs = battle_records();
    struct Marker {
        double x, y, angle;
        int count, id, slot;
    };
    std::vector<Marker> markers;
    const double x0 = edge_marker_inset, x1 = width - edge_marker_inset;
    const double y0 = top + edge_marker_inset;
    const double y1 = std::max(y0 + 1.0, static_cast<double>(height - bottom - edge_marker_inset));
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    for (size_t i = 0; i < recs.size(); ++i) {
        double px, py;
        if (!recs[i].alive || view_world_to_pixel(recs[i].x, recs[i].y, px, py)) continue;
        // Where the line from the middle to the ship leaves the box.
        const double dx = px - cx, dy = py - cy;
        const double hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        const double t =
            std::min(std::fabs(dx) > 0 ? hx / std::fabs(dx) : 1e9, std::fabs(dy) > 0 ? hy / std::fabs(dy) : 1e9);
        const double mx = cx + dx * t, my = cy + dy * t;
        bool merged = false;
        for (Marker &m : markers) {
            if (std::hypot(m.x - mx, m.y - my) >= edge_marker_merge) continue;
            ++m.count;
            merged = true;
            break;
        }
        if (!merged)
            markers.push_back({mx, my, std::atan2(dy, dx), 1, recs[i].id, battle_ship_slot(static_cast<int>(i))});
    }
    static constexpr float group_white[3] = {0.95f, 0.95f, 0.95f};
    for (const Marker &m : markers) {
        const float *c = m.count == 1 ? slot_color(m.slot) : group_white;
        const double ux = std::cos(m.angle), uy = std::sin(m.angle), s = 9.0;
        // The triangle: its tip towards the ship(s), a dark rim under it.
        for (int pass = 0; pass < 2; ++pass) {
            const double k = pass == 0 ? s + 3 : s;
            if (pass == 0)
                glColor4f(0.0f, 0.0f, 0.0f, 0.7f);
            else
                glColor4f(c[0], c[1], c[2], 0.95f);
            glBegin(GL_TRIANGLES);
            glVertex2d(m.x + ux * k, m.y + uy * k);
            glVertex2d(m.x - ux * k * 0.6 - uy * k * 0.7, m.y - uy * k * 0.6 + ux * k * 0.7);
            glVertex2d(m.x - ux * k * 0.6 + uy * k * 0.7, m.y - uy * k * 0.6 - ux * k * 0.7);
            glEnd();
        }
        char label[24];
        if (m.count == 1)
            std::snprintf(label, sizeof label, "%d", m.id);
        else
            std::snprintf(label, sizeof label, "%d SHIPS", m.count);
        // The label on the inner side of the triangle, inside the frame.
        const int w = text_width(label);
        const int lx = static_cast<int>(std::clamp(m.x - ux * 22.0 - w / 2.0, 2.0, width - w - 2.0));
        const int ly = static_cast<int>(std::clamp(m.y - uy * 20.0 - 6.0, 2.0, height - 14.0));
        draw_label(lx, ly, label, c);
    }
}

// The status panel, top right; the pixel row below it.
static int draw_status(int width, int height, const HudInfo &info)
{
    const BattleStats &s = battle_stats();
    int shots = 0, particles = s.ship_particles;
    for (const WeaponStats &w : s.weapons) {
        shots += w.shots;
        particles += w.particles;
    }
    char text[96];
    const int line = 6 * font_scale + 3;
    const int x = width - 250;
    int y = 10;
    fill_rect(x - 5, y - 5, 245, line * 4 + 8, 0.0f, 0.0f, 0.0f, 0.35f);
    std::snprintf(text, sizeof text, "%s FRAME %d", info.mode.c_str(), s.frame);
    draw_text(x, y, text, 0.8f, 0.8f, 0.9f);
    y += line;
    if (info.work_ms >= 0.0)
        std::snprintf(text, sizeof text, "FRAME %d MS  HOST %.1f MS", info.frame_ms, info.work_ms);
    else
        std::snprintf(text, sizeof text, "FRAME %d MS", info.frame_ms);
    draw_text(x, y, text, 0.8f, 0.8f, 0.9f);
    y += line;
    // Each weapon by its initial: an extra weapon in a slot shows as itself.
    std::snprintf(text, sizeof text, "SHOTS %d: %c%d %c%d %c%d %c%d", shots, weapon_name(0)[0], s.weapons[0].shots,
                  weapon_name(1)[0], s.weapons[1].shots, weapon_name(2)[0], s.weapons[2].shots, weapon_name(3)[0],
                  s.weapons[3].shots);
    draw_text(x, y, text, 0.8f, 0.8f, 0.9f);
    y += line;
    // The particle systems live in the plug-ins; this count is the host's
    // estimate from the emissions it can see.
    std::snprintf(text, sizeof text, "PARTICLES ~%d (EST)", particles);
    draw_text(x, y, text, 0.8f, 0.8f, 0.9f);

    if (info.human_ship >= 0) {
        const int slot = battle_ship_slot(info.human_ship);
        const float *c = slot_color(slot);
        std::snprintf(text, sizeof text, "WEAPON %d %s", slot + 1, weapon_name(slot));
        draw_text(10, height - 2 * line - 6, text, c[0], c[1], c[2]);
        draw_text(10, height - line - 6, "UP THRUST  LEFT/RIGHT JETS  SPACE/CTRL FIRE  TAB/1-4 WEAPON  ESC QUIT", 0.6f,
                  0.6f, 0.7f);
    }
    return 10 + line * 4 + 3;
}

void view_draw_hud(int width, int height, const HudInfo &info)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Marks over the battle first, then the panels and messages over them,
    // each in its own place: the edge markers between the panels at the top
    // and the key help at the bottom, the notices below the panels, the
    // human's state below the notices.
    draw_ship_marks(info, hud_panels(width, height));
    const int panels = std::max(draw_score_table(height, info), draw_status(width, height, info));
    draw_edge_markers(width, height, panels, info.human_ship >= 0 ? 2 * line_height + 8 : 0);
    const int below_notice = draw_notice(width, panels + 8, info.notice);
    draw_human_state(width, height, info, below_notice + 12);
}
