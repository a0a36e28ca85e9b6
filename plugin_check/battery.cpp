// battery.cpp - the standard battery and the watch kept on every export call.
#include "battery.h"
#include "host_text.h" // grouped_thousands: sizes in the reasons

#include "child_watch.h"   // the note of each call, for the parent's time bound
#include "gl_recorder.h"   // the GL calls each export makes
#include "host_exports.h"  // every export by one index, with its name
#include "host_ship.h"     // a weapon's targets, the unused bytes
#include "process_watch.h" // the process state every call must leave
#include "shiprec.h"       // the record's layout

#include <GL/gl.h>    // depths, error flag, the state a call leaves
#include <sys/mman.h> // the guarded pages
#include <unistd.h>   // sysconf: the page size

#include <algorithm> // min
#include <chrono>    // cost
#include <cstdarg>   // battery notes
#include <cstdio>    // snprintf of the fault texts
#include <cstring>   // memcmp, memset of guards
#include <new>       // bad_alloc: no pages for the guards

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int kFrames = 200;
static constexpr int32_t kFrameMs = 16;
static constexpr uint8_t kPattern = 0xA5;
static constexpr size_t kGuardBytes = 64; // at least, after each record in its page
static constexpr int kListGuardWords = 8; // before the count and after the elements
static constexpr int kListMax = 4;
static constexpr int kListWords = kListGuardWords + 1 + kListMax + kListGuardWords;
// Inaccessible around each page: a write this far off still faults (tens of
// megabytes past a record; a 64-bit process has the address space to spare).
static constexpr size_t kNoAccess = sizeof(void *) >= 8 ? size_t{1} << 30 : size_t{32} << 20;
static constexpr int kMostShips = 8;
static constexpr int32_t kListMark = 1000; // element k of a fresh list holds 1000 + k
static constexpr size_t kFaultsKept = 3;
// The most shots one firing adds to a weapon's list (the burst weapon's 46
// fragments are the most any weapon here adds).
static constexpr int64_t kMostShotsPerFiring = 256;

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// A record at the end of its own page, and its weapons list (the count
// before element 0, inside guard words) at the end of another. Each page
// lies between inaccessible stretches of kNoAccess bytes, so a write far
// off faults at once; the rest of each page holds the pattern, checked after
// every call, so a near write is found and placed.
struct Guarded {
    int index = 0;   // the ship in the battery
    int entries = 0; // 0: a null list
    uint8_t *mapping = nullptr;
    size_t mapping_size = 0, page = 0;
    uint8_t *record_page = nullptr, *list_page = nullptr;
    size_t rec_at = 0; // the record's offset in its page

    TShipRec &rec() { return *reinterpret_cast<TShipRec *>(record_page + rec_at); }
    int32_t *list() { return reinterpret_cast<int32_t *>(list_page + page) - kListWords; }
    int32_t *elements() { return list() + kListGuardWords + 1; }
};

// The GL state a call may leave changed, for the author's information.
struct GlState {
    GLboolean texturing, blending, depth_mask;
    GLfloat colour[4];
    GLint texture;
};

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
// The guarded records of the battery running now, for a crash report.
static Guarded *live = nullptr;
static int live_count = 0;

//----------------------------------------------------------------------------
// Notes and faults
//----------------------------------------------------------------------------
void battery_note(const char *text) { child_note(text); }

static std::string format(const char *fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

void FaultList::add(const std::string &text)
{
    if (first.size() < kFaultsKept) first.push_back(text);
    ++count;
}

const char *battery_export_name(uint8_t fn) { return fn < HOST_EXPORT_COUNT ? host_export_names[fn] : "?"; }

const char *record_field_at(size_t offset)
{
    struct Field {
        size_t offset;
        const char *name;
    };
    static const Field fields[] = {{0, "x"},          {4, "y"},        {8, "vx"},
                                   {12, "vy"},        {16, "id"},      {20, "angle"},
                                   {24, "spin"},      {28, "radius"},  {32, "hull"},
                                   {36, "energy"},    {40, "alive"},   {41, "gun_side"},
                                   {42, "unused"},    {44, "weapon"},  {48, "gun_angle"},
                                   {52, "reload"},    {56, "weapons"}, {offsetof(TShipRec, unused_block), "unused"},
                                   {104, "thrust"},   {105, "unused"}, {106, "turn_neg"},
                                   {107, "turn_pos"}, {108, "padding"}};
    const char *name = "?";
    for (const Field &f : fields)
        if (offset >= f.offset) name = f.name;
    return name;
}

//----------------------------------------------------------------------------
// Guarded records
//----------------------------------------------------------------------------
static size_t page_size() { return size_t(sysconf(_SC_PAGESIZE)); }

// A page of the pattern, to compare a guarded page's unused stretches with.
static const uint8_t *pattern_page()
{
    static const std::vector<uint8_t> pattern(page_size(), kPattern);
    return pattern.data();
}

static void guard_init(Guarded &g, int index, int entries)
{
    g.index = index;
    g.page = page_size();
    g.mapping_size = 3 * kNoAccess + 2 * g.page;
    void *map = mmap(nullptr, g.mapping_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    g.mapping = static_cast<uint8_t *>(map);
    g.record_page = g.mapping + kNoAccess;
    g.list_page = g.record_page + g.page + kNoAccess;
    mprotect(g.record_page, g.page, PROT_READ | PROT_WRITE);
    mprotect(g.list_page, g.page, PROT_READ | PROT_WRITE);
    std::memset(g.record_page, kPattern, g.page);
    std::memset(g.list_page, kPattern, g.page);
    g.rec_at = (g.page - kGuardBytes - sizeof(TShipRec)) & ~size_t(15);
    g.entries = entries;
    g.list()[kListGuardWords] = entries;
    for (int k = 0; k < entries; ++k) g.elements()[k] = kListMark + k;
    g.rec().weapons = entries ? g.elements() : nullptr;
}

static void guard_free(Guarded &g) { munmap(g.mapping, g.mapping_size); }

// Every byte of `bytes` from `at` of a page that is not the pattern: `where`
// names it by its offset, and it is put back.
template <typename Where>
static void pattern_check(uint8_t *page, size_t at, size_t bytes, const std::string &site, FaultList &faults,
                          Where where)
{
    if (std::memcmp(page + at, pattern_page(), bytes) == 0) return;
    for (size_t i = at; i < at + bytes; ++i) {
        if (page[i] == kPattern) continue;
        faults.add(format("%s: wrote %s (0x%02X -> 0x%02X)", site.c_str(), where(i).c_str(), kPattern, page[i]));
        page[i] = kPattern;
    }
}

// Checks one guarded record after a call and puts back what was written.
// The ship plug-in's spawn writes elements 0 to 2 of the list (its step
// spawns again at a respawn); nothing else may change.
static void guard_check(Guarded &g, Kind kind, const std::string &site, FaultList &faults)
{
    const int ship = g.index;
    uint8_t *rec = g.record_page + g.rec_at;
    pattern_check(g.record_page, 0, g.rec_at, site, faults,
                  [&](size_t i) { return format("byte %zu before ship %d's record", g.rec_at - i, ship); });
    for (size_t i = 0; i < kRecordBytes; ++i) {
        if (!host_record_byte_unused(i) || rec[i] == kPattern) continue;
        faults.add(format("%s: wrote unused byte %zu of ship %d's record (0x%02X -> 0x%02X)", site.c_str(), i, ship,
                          kPattern, rec[i]));
        rec[i] = kPattern;
    }
    const size_t past = g.rec_at + kRecordBytes;
    pattern_check(g.record_page, past, g.page - past, site, faults, [&](size_t i) {
        return format("byte %zu, past the %zu bytes of ship %d's record", i - g.rec_at, kRecordBytes, ship);
    });
    int32_t *expected_list = g.entries ? g.elements() : nullptr;
    if (std::memcmp(&g.rec().weapons, &expected_list, sizeof expected_list) != 0) {
        faults.add(format("%s: changed the weapons pointer of ship %d's record", site.c_str(), ship));
        g.rec().weapons = expected_list;
    }
    const size_t list_at = g.page - kListWords * sizeof(int32_t);
    pattern_check(g.list_page, 0, list_at, site, faults, [&](size_t i) {
        return format("byte %zu before the guard words of ship %d's list", list_at - i, ship);
    });
    int32_t pattern_word;
    std::memset(&pattern_word, kPattern, sizeof pattern_word);
    int32_t *list = g.list();
    for (int w = 0; w < kListWords; ++w) {
        const int element = w - kListGuardWords - 1;
        const bool count = element == -1, entry = element >= 0 && element < g.entries;
        if (entry && kind == Kind::ship && element < 3) continue;
        const int32_t expected = count ? g.entries : entry ? kListMark + element : pattern_word;
        if (list[w] == expected) continue;
        // The text only for a fault: this runs after every call.
        const std::string what = count   ? format("the count of ship %d's list (the i32 before element 0)", ship)
                                 : entry ? format("element %d of ship %d's %d-entry list", element, ship, g.entries)
                                 : element < 0
                                     ? format("guard word %d before the count of ship %d's list", -element - 1, ship)
                                     : format("guard word %d past ship %d's list", element - g.entries, ship);
        faults.add(format("%s: wrote %s (%d -> %d)", site.c_str(), what.c_str(), expected, list[w]));
        list[w] = expected;
    }
}


bool battery_name_address(const void *address, char *out, size_t size)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < live_count; ++i) {
        Guarded &g = live[i];
        const uintptr_t begin = reinterpret_cast<uintptr_t>(g.mapping);
        if (a < begin || a >= begin + g.mapping_size) continue;
        const uintptr_t rec = reinterpret_cast<uintptr_t>(&g.rec());
        const uintptr_t element0 = reinterpret_cast<uintptr_t>(g.elements());
        const uintptr_t list_page = reinterpret_cast<uintptr_t>(g.list_page);
        const uintptr_t record_page = reinterpret_cast<uintptr_t>(g.record_page);
        const bool open = (a >= record_page && a < record_page + g.page) || (a >= list_page && a < list_page + g.page);
        const char *guard = open ? "" : ", in the inaccessible stretch around it";
        const std::string ship = std::to_string(g.index);
        std::string where;
        if (a < rec)
            where = grouped_thousands(rec - a) + " bytes before the start of ship " + ship + "'s record";
        else if (a - rec < (a > element0 ? a - element0 : element0 - a))
            where = grouped_thousands(a - rec) + " bytes from the start of ship " + ship + "'s record";
        else if (a < element0)
            where = grouped_thousands(element0 - a) + " bytes before element 0 of ship " + ship + "'s list";
        else
            where = grouped_thousands(a - element0) + " bytes past element 0 of ship " + ship + "'s list";
        std::snprintf(out, size, "%s%s", where.c_str(), guard);
        return true;
    }
    return false;
}

//----------------------------------------------------------------------------
// GL watch
//----------------------------------------------------------------------------
struct StackDepths {
    GLint modelview, projection, texture;
};

static StackDepths depths()
{
    StackDepths d{};
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &d.projection);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &d.texture);
    return d;
}

// The state a host frame draws under; every call starts from it.
static void set_baseline()
{
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
}

static GlState read_state()
{
    GlState s{};
    s.texturing = glIsEnabled(GL_TEXTURE_2D);
    s.blending = glIsEnabled(GL_BLEND);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depth_mask);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    return s;
}

static void note_state_left(const GlState &s, const BoundPlugin &p, std::set<std::string> &out)
{
    if (!s.texturing) out.insert("texturing off");
    if (!s.blending) out.insert("blending off");
    if (!s.depth_mask) out.insert("depth writes off");
    if (s.colour[0] != 1 || s.colour[1] != 1 || s.colour[2] != 1 || s.colour[3] != 1)
        out.insert("current colour changed");
    if (s.texture != 0) {
        bool own = false;
        for (uint32_t t : p.own_textures) own = own || GLint(t) == s.texture;
        out.insert(own ? "its own texture bound" : format("texture %d bound", s.texture));
    }
}

// Digests of a call's GL stream: texture names the load created count by
// their order, so two loads (which get different names) compare equal.
static void digest(const std::vector<GlCall> &calls, const BoundPlugin &p, CallTrace &t)
{
    uint64_t full = 1469598103934665603ull, names = full;
    auto mix = [](uint64_t &h, const void *data, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const GlCall &c : calls) {
        mix(full, c.name.data(), c.name.size() + 1);
        mix(names, c.name.data(), c.name.size() + 1);
        for (size_t a = 0; a < c.args.size(); ++a) {
            double v = c.args[a];
            if (c.name == "glBindTexture" && a == 1)
                for (size_t k = 0; k < p.own_textures.size(); ++k)
                    if (v == double(p.own_textures[k])) v = -1.0 - double(k);
            mix(full, &v, sizeof v);
        }
    }
    t.gl_full = full;
    t.gl_names = names;
    t.gl_count = static_cast<uint32_t>(calls.size());
}

//----------------------------------------------------------------------------
// The watched call
//----------------------------------------------------------------------------
struct Battery {
    const BoundPlugin &plugin;
    bool record_gl;
    BatteryRun &run;
    std::vector<Guarded> &ships;
    long number = 0;
    int frame = 0;

    // Calls `body` as export `fn` on ship `ship` (-1: none) with the whole
    // watch around it and returns its result; `settle` is the host's own
    // change to the records right after the call, before they are kept.
    template <typename Body, typename Settle> int64_t call(HostExport fn, int ship, Body body, Settle settle)
    {
        ++number;
        const std::string site =
            ship >= 0 ? format("%s call %ld (frame %d, ship %d)", host_export_names[fn], number, frame, ship)
                      : format("%s call %ld (frame %d)", host_export_names[fn], number, frame);
        battery_note(site.c_str());
        set_baseline();
        while (glGetError() != GL_NO_ERROR) {
        }
        const StackDepths before = depths();
        std::vector<uint8_t> held(ships.size() * kRecordBytes);
        for (size_t i = 0; i < ships.size(); ++i) std::memcpy(&held[i * kRecordBytes], &ships[i].rec(), kRecordBytes);
        if (record_gl) glrec::start();
        const auto start = std::chrono::steady_clock::now();
        const int64_t result = body();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        const std::vector<GlCall> calls = record_gl ? glrec::stop() : std::vector<GlCall>{};
        auto &cost = run.cost_us[host_export_names[fn]];
        cost.first += us;
        ++cost.second;

        if (const std::string thread = process_watch_thread_left(site); !thread.empty()) throw ChecksStopped{thread};
        for (const std::string &f : process_watch_check(site)) run.process_faults.add(f);
        watch_gl(site, before);
        note_state_left(read_state(), plugin, run.state_left[host_export_names[fn]]);
        others_check(ship, held, site);
        for (Guarded &g : ships) guard_check(g, plugin.kind, site, run.record_faults);

        CallTrace t{uint8_t(fn), frame, ship, result, 0, 0, 0};
        digest(calls, plugin, t);
        run.calls.push_back(t);
        settle();
        for (Guarded &g : ships) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(&g.rec());
            run.records.insert(run.records.end(), b, b + kRecordBytes);
            // The list's address is the host's, different in every run.
            std::memset(&run.records[run.records.size() - kRecordBytes + offsetof(TShipRec, weapons)], 0,
                        sizeof(int32_t *));
        }
        return result;
    }

    template <typename Body> int64_t call(HostExport fn, int ship, Body body)
    {
        return call(fn, ship, body, [] {});
    }

    // A call changes only the record it is given: any other (through an
    // address kept from an earlier call) is named and put back.
    void others_check(int ship, const std::vector<uint8_t> &held, const std::string &site)
    {
        for (size_t i = 0; i < ships.size(); ++i) {
            if (int(i) == ship) continue;
            uint8_t *rec = reinterpret_cast<uint8_t *>(&ships[i].rec());
            const uint8_t *was = &held[i * kRecordBytes];
            if (std::memcmp(rec, was, kRecordBytes) == 0) continue;
            size_t at = 0;
            while (rec[at] == was[at]) ++at;
            const std::string given = ship >= 0 ? format("only ship %d's was given", ship) : "it was given none";
            run.record_faults.add(format("%s: wrote ship %zu's record (%s), which the call was not given (%s)",
                                         site.c_str(), i, record_field_at(at), given.c_str()));
            std::memcpy(rec, was, kRecordBytes);
        }
    }

    void watch_gl(const std::string &site, const StackDepths &before)
    {
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            run.gl_faults.add(format("%s: GL error 0x%04X after the call", site.c_str(), error));
            // A glBegin left open makes every later query fail: close it.
            if (error == GL_INVALID_OPERATION) glEnd();
            while (glGetError() != GL_NO_ERROR) {
            }
        }
        const StackDepths after = depths();
        const struct {
            const char *name;
            GLint was, is;
            GLenum mode;
        } stacks[] = {{"modelview", before.modelview, after.modelview, GL_MODELVIEW},
                      {"projection", before.projection, after.projection, GL_PROJECTION},
                      {"texture", before.texture, after.texture, GL_TEXTURE}};
        for (const auto &s : stacks) {
            if (s.was == s.is) continue;
            run.gl_faults.add(format("%s: %s matrix stack depth %d -> %d", site.c_str(), s.name, s.was, s.is));
            glMatrixMode(s.mode);
            for (GLint d = s.is; d > s.was; --d) glPopMatrix();
            for (GLint d = s.is; d < s.was; ++d) glPushMatrix();
        }
        glMatrixMode(GL_MODELVIEW);
    }
};

//----------------------------------------------------------------------------
// The ship battery
//----------------------------------------------------------------------------

// Four ships (lists of 3 and 4 entries: the spawn needs 3) fly with changing
// inputs; two touch now and then; the host deals a killing blow to each in
// turn, and they respawn on the plug-in's timer.
static void ship_battery(Battery &b)
{
    const ShipPlugin &api = b.plugin.ship;
    static const float centre[4][2] = {{-150, -100}, {150, -100}, {-150, 100}, {150, 100}};
    const int n = 4;
    // The spawn draws position, heading and weapon: the host puts its own
    // values over them, so the flight that follows can be compared.
    auto settle = [&](int i) {
        TShipRec &r = b.ships[size_t(i)].rec();
        r.x = centre[i][0];
        r.y = centre[i][1];
        r.angle = float(45 + 90 * i);
        r.weapon = 0;
    };
    for (int i = 0; i < n; ++i) {
        Guarded &g = b.ships[size_t(i)];
        g.rec().x = centre[i][0];
        g.rec().y = centre[i][1];
        g.rec().id = i + 1;
        b.call(
            ship_in_fig_lib, i,
            [&] {
                api.in_fig_lib(&g.rec());
                return int64_t(0);
            },
            [&] {
                if (i == 0) {
                    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&g.rec());
                    b.run.first_spawn.assign(raw, raw + kRecordBytes);
                }
                settle(i);
            });
    }
    for (b.frame = 1; b.frame <= kFrames; ++b.frame) {
        const int f = b.frame;
        for (int i = 0; i < n; ++i) {
            TShipRec &r = b.ships[size_t(i)].rec();
            const int phase = (f / 16 + i) % 4;
            r.thrust = phase != 3;
            r.turn_neg = phase == 1 || (f / 16 + i) % 5 == 0;
            r.turn_pos = phase == 2 || (f / 16 + i) % 5 == 0;
            if (f == 20 + 30 * i && r.alive) r.hull = -1; // a weapon's killing blow
            const bool was_alive = r.alive != 0;
            b.call(
                ship_rs_inv_lib, i,
                [&] {
                    api.rs_inv_lib(&r);
                    return int64_t(0);
                },
                [&] {
                    if (was_alive && !r.alive) ++b.run.deaths;
                    if (!was_alive && r.alive) {
                        ++b.run.respawns;
                        settle(i);
                    }
                });
            b.call(ship_dr_fig_lib, i, [&] {
                api.dr_fig_lib(&r);
                return int64_t(0);
            });
        }
        if (f % 9 == 0) {
            TShipRec &a = b.ships[0].rec(), &c = b.ships[1].rec();
            b.call(ship_on_cdh_lib, 0, [&] {
                api.on_cdh_lib(c.id, &a);
                return int64_t(0);
            });
            b.call(ship_on_cdh_lib, 1, [&] {
                api.on_cdh_lib(a.id, &c);
                return int64_t(0);
            });
        }
        b.call(ship_reset_lib, -1, [&] {
            api.reset_lib(kFrameMs);
            return int64_t(0);
        });
        b.call(ship_clear_lib, -1, [&] {
            api.clear_lib();
            return int64_t(0);
        });
    }
}

//----------------------------------------------------------------------------
// The weapon battery
//----------------------------------------------------------------------------

// Six ships in two rows facing each other (lists of 3, 4 and 0 entries),
// flown by the host: drift, recharge, a swaying heading. Each wants to fire
// in every frame of a 20-frame window out of 40 (a gun refuses while it
// reloads; a weapon that sets no reload is paced by the host to one shot in
// 60 frames, as the arena paces its burst weapon). A ship whose hull runs
// out is dead for 40 frames (its calls go on) and respawns where it started.
static void weapon_battery(Battery &b)
{
    const WeaponPlugin &api = b.plugin.weapon;
    const int n = 6;
    auto base_x = [](int i) { return i < 3 ? -110.0f : 110.0f; };
    auto base_y = [](int i) { return float(-50 + 50 * (i % 3)); };
    auto base_angle = [](int i) { return i < 3 ? 0.0f : 180.0f; };
    std::vector<int> dead_until(size_t(n), 0);
    std::vector<int> paced_until(size_t(n), 0); // a weapon without reload: the host paces it
    for (int i = 0; i < n; ++i) {
        host_ship_spawned(&b.ships[size_t(i)].rec(), base_x(i), base_y(i), base_angle(i), i + 1);
        b.ships[size_t(i)].rec().hull = float(40 + 10 * (i % 3)); // worn already: even a light gun kills
    }
    b.run.first_wpcol = int(b.call(weapon_get_wpcol, -1, [&] { return int64_t(api.get_wpcol()); }));
    int64_t shots = b.run.first_wpcol;
    int fired_since = 0; // firings since the last count
    for (b.frame = 1; b.frame <= kFrames; ++b.frame) {
        const int f = b.frame;
        for (int i = 0; i < n; ++i) {
            TShipRec &r = b.ships[size_t(i)].rec();
            if (r.alive && r.hull <= 0) {
                r.alive = 0;
                ++b.run.deaths;
                dead_until[size_t(i)] = f + 40;
            }
            if (!r.alive && f >= dead_until[size_t(i)]) {
                host_ship_spawned(&b.ships[size_t(i)].rec(), base_x(i), base_y(i), base_angle(i), i + 1);
                ++b.run.respawns;
            }
            if (!r.alive) continue;
            r.vx = float(r.vx * 0.9);
            r.vy = float(r.vy * 0.9);
            r.x += r.vx;
            r.y += r.vy;
            r.energy = std::min(100.0f, float(r.energy + 0.35));
            r.angle = base_angle(i) + float((f / 10 + i) % 5 - 2);
        }
        b.call(weapon_rs_inv_lib, -1, [&] {
            api.rs_inv_lib();
            return int64_t(0);
        });
        b.call(weapon_dr_fig_lib, -1, [&] {
            api.dr_fig_lib();
            return int64_t(0);
        });
        for (int i = 0; i < n; ++i) {
            TShipRec &r = b.ships[size_t(i)].rec();
            const int64_t owner = b.call(weapon_cd_wep_tst, i, [&] { return int64_t(api.cd_wep_tst(&r)); });
            if (owner != -1) ++b.run.hits;
        }
        for (int i = 0; i < n; ++i) {
            if ((f + 7 * i) % 40 >= 20 || f < paced_until[size_t(i)]) continue;
            TShipRec &r = b.ships[size_t(i)].rec();
            const int64_t fired = b.call(weapon_wp_add_new, i, [&] { return int64_t(api.wp_add_new(&r) & 0xFF); });
            b.run.fired += fired ? 1 : 0;
            fired_since += fired ? 1 : 0;
            if (fired > 1)
                b.run.result_faults.add(format("wp_add_new call %ld (frame %d, ship %d): returned 0x%02X; the result "
                                               "is a one-byte boolean, 0 or 1",
                                               b.number, f, i, unsigned(fired)));
            if (fired && r.reload <= 0) paced_until[size_t(i)] = f + 60;
        }
        const int64_t count = b.call(weapon_get_wpcol, -1, [&] { return int64_t(api.get_wpcol()); });
        if (count < 0 || count > shots + kMostShotsPerFiring * fired_since || (fired_since == 0 && count > shots))
            b.run.result_faults.add(format("get_wpcol call %ld (frame %d): returned %lld (0x%llX) after %lld, with %d "
                                           "firing%s between: a count of shots rises only as shots are fired",
                                           b.number, f, (long long)count, (unsigned long long)(uint32_t)count,
                                           (long long)shots, fired_since, fired_since == 1 ? "" : "s"));
        shots = count;
        fired_since = 0;
        b.call(weapon_reset_lib, -1, [&] {
            api.reset_lib();
            return int64_t(0);
        });
        b.call(weapon_clear_lib, -1, [&] {
            api.clear_lib();
            return int64_t(0);
        });
        for (Guarded &g : b.ships)
            if (g.rec().reload > 0) --g.rec().reload; // the host counts reload down
    }
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
BatteryRun battery_run(const BoundPlugin &plugin, bool record_gl)
{
    BatteryRun run;
    const bool ship = plugin.kind == Kind::ship;
    static const int ship_lists[] = {3, 4, 3, 4};
    static const int weapon_lists[] = {3, 4, 0, 3, 4, 0};
    const int *lists = ship ? ship_lists : weapon_lists;
    run.ships = ship ? 4 : 6;
    run.frames = kFrames;
    std::vector<Guarded> ships(size_t(run.ships));
    for (int i = 0; i < run.ships; ++i) guard_init(ships[size_t(i)], i, lists[i]);
    live = ships.data();
    live_count = std::min(run.ships, kMostShips);
    Battery b{plugin, record_gl, run, ships};
    try {
        if (ship)
            ship_battery(b);
        else
            weapon_battery(b);
    } catch (const ChecksStopped &) {
        // The pages stay mapped: a thread of the plug-in may still write them.
        live_count = 0;
        throw;
    }
    live_count = 0;
    for (Guarded &g : ships) guard_free(g);
    return run;
}
