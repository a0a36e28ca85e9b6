// battle.cpp - the arena's game: loads the five plug-ins, owns the ship
// records, runs one frame in the order the plug-ins are built for, and keeps
// the score.
//
// The frame: every ship's input, step and drawing; contact damage for ships
// that touch; the ship frame time; for every weapon its step, drawing, hit
// tests and firing; reload counted down. The plug-ins keep no ship state of
// their own, so everything the score needs is read back from the records and
// the export results.
#include "battle.h"

#include "arena_math.h"        // pi: the spawn ring
#include "call_watch.h"        // every export call noted, its record watched
#include "host_clock.h"        // the time of day the ship plug-in seeds from
#include "particle_estimate.h" // the particles alive in the plug-ins
#include "pilot.h"             // the AI's inputs, the host's generator
#include "plugin_loader.h"     // plugin_open, plugin_bind_*
#include "plugin_roster.h"     // the plug-ins' files, names and textures
#include "ship_grid.h"         // the contacts of the ships near each other
#include "weapon_facts.h"      // each weapon's damage, the burst the host paces

#include <GL/gl.h> // the drawing state the plug-ins draw under

#include <sys/stat.h> // stat: is a plug-in or texture file there?

#include <algorithm> // max
#include <cerrno>    // errno of a folder that cannot be entered
#include <cmath>     // lround, hypot
#include <cstdio>    // fprintf: a seed the ship plug-in did not take
#include <cstring>   // memcmp of the host's bytes in the records, strerror
#include <unistd.h>  // chdir: the plug-ins read their textures from the working directory

//----------------------------------------------------------------------------
// The plug-ins
//----------------------------------------------------------------------------
// The ship plug-in and the four weapons, by place, are the roster's.
static_assert(int(PLUGIN_ROSTER_WEAPONS) == int(SLOT_COUNT), "one weapon place per weapon of the roster");
static const char *const ship_plugin_file = plugin_roster_ship()->file;

// The file in the plug-in folder and the name each weapon is built under,
// by slot; "" for the fifth, a weapon from elsewhere.
static const char *weapon_file(int slot) { return slot < SLOT_COUNT ? plugin_roster_weapon(slot)->file : ""; }
static const char *weapon_own_name(int slot) { return slot < SLOT_COUNT ? plugin_roster_weapon(slot)->name : ""; }

// On the HUD and in the summary; a replacement renames.
static std::string weapon_names[SLOT_MAX] = {
    weapon_own_name(0), weapon_own_name(1), weapon_own_name(2), weapon_own_name(3), "", ""};

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int32_t weapon_list_length = 4; // one entry per weapon plug-in
static constexpr int ship_id_base = 1;           // ids 1..N: never -1

// Spawn centres: a ring whose radius grows with the number of ships.
static constexpr double spawn_ring_base = 100.0;
static constexpr double spawn_ring_per_ship = 25.0;

// A recognisable pattern in the record bytes no plug-in may touch.
static constexpr uint8_t host_mark = 0xA7;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static PluginLib ship_lib{};
static PluginLib weapon_libs[SLOT_MAX]{};
static ShipPlugin ship_api{};
static WeaponPlugin weapon_api[SLOT_MAX]{};

static BattleConfig config;
static std::vector<TShipRec> records;                    // the host's ship records
static std::vector<std::array<int32_t, 5>> weapon_lists; // count, then the 4 entries
static std::vector<ShipBook> books;
static BattleStats stats;

// Recent bursts, to give the burst weapon's hits to a thrower.
struct BurstThrow {
    int thrower;
    double x, y, vx, vy;
    int frame;
};
static std::vector<BurstThrow> bursts;

// Where a frame's decisions come from and go: the replayed frame's, and the
// log a live frame writes, with the picks made before it (either unset).
static const FrameDecisions *replayed = nullptr;
static FrameDecisions *decision_log = nullptr;
static std::vector<std::pair<int, int>> picks_before_frame;

//----------------------------------------------------------------------------
// Loading
//----------------------------------------------------------------------------
const char *weapon_name(int slot)
{
    return slot >= 0 && slot < SLOT_MAX && !weapon_names[slot].empty() ? weapon_names[slot].c_str() : "?";
}

// The texture each plug-in reads at load, if any, by plug-in file.
static const char *texture_of(const std::string &file)
{
    for (const PluginRosterEntry &p : plugin_roster)
        if (file == p.file) return p.texture;
    return nullptr;
}

static bool is_file(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every file the battle needs, checked before anything loads, so a missing
// one is named with its full path.
static bool files_present(const std::string &folder, std::string &error)
{
    std::vector<std::string> files = {ship_plugin_file};
    for (int w = 0; w < SLOT_COUNT; ++w) files.push_back(weapon_file(w));
    for (const std::string &f : files) {
        const std::string path = folder + "/" + f;
        if (!is_file(path)) {
            error = path + " is missing (the plug-ins are built with: cmake --build <build folder>)";
            return false;
        }
        const char *texture = texture_of(f);
        if (texture && !is_file(folder + "/" + texture)) {
            error = folder + "/" + texture + " is missing (" + f + " reads it at load; the build draws it)";
            return false;
        }
    }
    return true;
}

static bool open_one(const std::string &folder, const char *file, PluginLib &lib, std::string &error)
{
    const std::string path = folder + "/" + file;
    call_watch_step("loading " + path);
    const int status = plugin_open(path.c_str(), &lib);
    call_watch_step("");
    if (status == PLUGIN_LOADED) return true;
    if (status == PLUGIN_BAD_FILE) return error = plugin_loader_message(), false;
    const char *texture = texture_of(file);
    const std::string texture_path = texture ? folder + "/" + texture : std::string();
    // The runtime errors a start-up can stop with name the texture it reads.
    if (texture && status == 2)
        error = texture_path + " cannot be found by " + file + " (runtime error 2)";
    else if (texture && status == 100)
        error = texture_path + " is too short to be a TGA picture (runtime error 100 in " + file + ")";
    else if (texture && status > 0 && status != 203)
        error = texture_path + " cannot be read by " + file + " (runtime error " + std::to_string(status) + ": " +
                std::strerror(status) + ")";
    else if (status == 203)
        error = path + " ran out of memory while loading (runtime error 203)";
    else
        error = path + " cannot be loaded: " + plugin_loader_message();
    return false;
}

bool battle_load(const std::string &folder, int64_t ship_time_of_day, std::string &error)
{
    if (!files_present(folder, error)) return false;
    if (chdir(folder.c_str()) != 0) {
        error = "cannot enter the plug-in folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // The ship plug-in seeds its generator from the clock while it loads.
    const std::string ship_path = folder + "/" + ship_plugin_file;
    if (ship_time_of_day >= 0) host_clock_pin(ship_path.c_str(), static_cast<uint32_t>(ship_time_of_day));
    const bool ship_loaded = open_one(folder, ship_plugin_file, ship_lib, error);
    if (ship_time_of_day >= 0 && host_clock_release() == 0 && ship_loaded)
        std::fprintf(stderr,
                     "arena: warning: %s did not read the clock while loading; the battle may not repeat "
                     "from its seed\n",
                     ship_path.c_str());
    if (!ship_loaded) return false;
    if (plugin_bind_ship(&ship_lib, &ship_api) != 0) {
        error = folder + "/" + ship_plugin_file + ": " + plugin_loader_message();
        return false;
    }
    call_watch_ship(ship_api, plugin_roster_ship()->name);
    for (int w = 0; w < SLOT_COUNT; ++w) {
        if (!open_one(folder, weapon_file(w), weapon_libs[w], error)) return false;
        if (plugin_bind_weapon(&weapon_libs[w], &weapon_api[w]) != 0) {
            error = folder + "/" + weapon_file(w) + ": " + plugin_loader_message();
            return false;
        }
        call_watch_weapon(w, weapon_api[w], weapon_names[w]);
    }
    return true;
}

bool battle_load_extra(const std::string &path, std::string &error, int slot)
{
    if (slot != SLOT_EXTRA && slot != SLOT_EXTRA2) return error = "no place for a weapon from elsewhere", false;
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string name = file.substr(0, file.find('.'));
    for (int w = 0; w < SLOT_COUNT; ++w)
        if (name == weapon_own_name(w))
            return error = path + ": " + name + " is the name of one of the four weapons; give the file another", false;
    if (!is_file(path)) return error = path + " is missing", false;
    PluginLib lib{};
    const int status = plugin_open(path.c_str(), &lib);
    if (status != PLUGIN_LOADED) {
        error = path + (status > 0 ? " stopped its start-up with runtime error " + std::to_string(status)
                                   : " cannot be loaded: " + std::string(plugin_loader_message()));
        return false;
    }
    // The system loader hands back a library it has open already: the same
    // file as one of the four would share its shots and generator.
    for (int w = 0; w < SLOT_MAX; ++w) {
        if (lib.handle != weapon_libs[w].handle) continue;
        error = path + " is " + (w < SLOT_COUNT ? weapon_file(w) : weapon_names[w].c_str()) + " itself";
        return false;
    }
    if (plugin_bind_weapon(&lib, &weapon_api[slot]) != 0) {
        error = path + ": " + plugin_loader_message();
        plugin_close(&lib);
        return false;
    }
    weapon_libs[slot] = lib;
    weapon_names[slot] = name;
    return true;
}

bool battle_slot_loaded(int slot) { return slot >= 0 && slot < SLOT_MAX && weapon_libs[slot].handle != nullptr; }

void battle_unload()
{
    // The fifth and sixth too: left open, its shots and generator would carry into
    // the next battle that loads the same file.
    for (int w = 0; w < SLOT_MAX; ++w) {
        if (!weapon_libs[w].handle) continue;
        call_watch_step("closing " + weapon_names[w]);
        plugin_close(&weapon_libs[w]);
    }
    call_watch_step(std::string("closing ") + plugin_roster_ship()->name);
    plugin_close(&ship_lib);
    weapon_names[SLOT_EXTRA].clear();
    weapon_names[SLOT_EXTRA2].clear();
    call_watch_step("");
}

//----------------------------------------------------------------------------
// Records
//----------------------------------------------------------------------------

// The bytes no plug-in reads or writes hold a host pattern; a frame that
// finds it changed counts a fault and writes it back.
static void mark_record(TShipRec &r, int index)
{
    r.unused_42[0] = host_mark;
    r.unused_42[1] = static_cast<uint8_t>(index);
    for (size_t i = 0; i < sizeof r.unused_block; ++i)
        r.unused_block[i] = static_cast<uint8_t>(host_mark ^ (i * 13u) ^ static_cast<unsigned>(index));
    r.unused_105 = host_mark;
}

static bool record_marked(const TShipRec &r, int index)
{
    TShipRec expected{};
    mark_record(expected, index);
    return std::memcmp(expected.unused_42, r.unused_42, sizeof r.unused_42) == 0 &&
           std::memcmp(expected.unused_block, r.unused_block, sizeof r.unused_block) == 0 &&
           expected.unused_105 == r.unused_105;
}

int battle_ship_slot(int ship)
{
    if (!config.slots.empty()) return config.slots[static_cast<size_t>(ship)];
    const TShipRec &r = records[static_cast<size_t>(ship)];
    const int32_t n = shiprec_weapon_count(&r);
    if (r.weapon < 0 || r.weapon >= n) return 0;
    const int32_t v = r.weapons[r.weapon];
    return v >= 0 && v < SLOT_COUNT ? v : r.weapon % SLOT_COUNT;
}

// After every spawn (the host's or the plug-in's respawn): the cycle loadout
// gives ship i the weapon of slot i mod 4 (the list holds 0, 1, 2, 3).
static void apply_loadout(int i)
{
    TShipRec &r = records[static_cast<size_t>(i)];
    if (config.loadout == Loadout::cycle) r.weapon = i % SLOT_COUNT;
    // A fixed weapon keeps `weapon` where the cycle would put it: no plug-in
    // reads it, and a battle of the four weapons stays the cycle's battle.
    if (!config.slots.empty()) r.weapon = config.slots[static_cast<size_t>(i)] % SLOT_COUNT;
    if (books[static_cast<size_t>(i)].held_weapon >= 0) r.weapon = books[static_cast<size_t>(i)].held_weapon;
}

void battle_select_weapon(int ship, int step, int slot)
{
    TShipRec &r = records[static_cast<size_t>(ship)];
    r.weapon = step == 0 ? slot : ((r.weapon + step) % weapon_list_length + weapon_list_length) % weapon_list_length;
    books[static_cast<size_t>(ship)].held_weapon = r.weapon;
    if (decision_log) picks_before_frame.emplace_back(ship, r.weapon);
}

void battle_start(const BattleConfig &cfg)
{
    config = cfg;
    const int n = std::max(1, cfg.ships);
    config.slots.resize(cfg.slots.empty() ? 0 : static_cast<size_t>(n), 0);
    // Sized once: the records never move while the battle runs.
    records.assign(static_cast<size_t>(n), TShipRec{});
    weapon_lists.assign(static_cast<size_t>(n), {});
    books.assign(static_cast<size_t>(n), ShipBook{});
    stats = BattleStats{};
    call_watch_where(stats.frame, records.data(), records.size());
    particles_reset();
    bursts.clear();
    picks_before_frame.clear();
    pilot_reset(n, cfg.seed, cfg.human_ship);

    const double ring = spawn_ring_base + spawn_ring_per_ship * n;
    const double turn = host_random(360);
    for (int i = 0; i < n; ++i) {
        TShipRec &r = records[static_cast<size_t>(i)];
        std::array<int32_t, 5> &list = weapon_lists[static_cast<size_t>(i)];
        list = {weapon_list_length, 0, 1, 2, 3}; // the count sits before element 0
        r.weapons = &list[1];
        r.id = ship_id_base + i;
        const double a = (turn + 360.0 * i / n) * pi / 180.0;
        r.x = static_cast<float>(ring * std::cos(a));
        r.y = static_cast<float>(ring * std::sin(a));
        mark_record(r, i);
        books[static_cast<size_t>(i)].spawn_shield = cfg.spawn_shield_frames;
        ship_api.in_fig_lib(&r);
        if (cfg.layout == Layout::ring) {
            r.x = static_cast<float>(ring * std::cos(a));
            r.y = static_cast<float>(ring * std::sin(a));
            r.angle = static_cast<float>(std::fmod(turn + 360.0 * i / n + 180.0, 360.0));
        }
        apply_loadout(i);
    }
}

//----------------------------------------------------------------------------
// Score
//----------------------------------------------------------------------------
static int ship_of_id(int32_t id)
{
    const int i = id - ship_id_base;
    return i >= 0 && i < static_cast<int>(records.size()) ? i : -1;
}

static void on_death(int victim)
{
    ShipBook &b = books[static_cast<size_t>(victim)];
    ++b.deaths;
    ++stats.deaths;
    if (b.last_hitter == victim) {
        ++b.suicides;
        ++stats.suicides;
    } else if (b.last_hitter >= 0) {
        ++books[static_cast<size_t>(b.last_hitter)].kills;
        ++stats.weapons[static_cast<size_t>(b.last_hit_slot)].kills;
    }
    b.last_hitter = -1;
    b.last_hit_slot = -1;
}

static void on_respawn(int i)
{
    books[static_cast<size_t>(i)].spawn_shield = config.spawn_shield_frames;
    ++books[static_cast<size_t>(i)].respawns;
    ++stats.respawns;
    particles_ship_respawn();
    apply_loadout(i);
}

// The ship that most probably threw the fragments that struck `victim`:
// among the recent bursts of other ships, the one whose spreading ring of
// fragments lies nearest the victim now, the latest on a tie.
static int burst_thrower(int victim)
{
    const TShipRec &v = records[static_cast<size_t>(victim)];
    int best = -1;
    double best_miss = 0.0;
    for (const BurstThrow &t : bursts) {
        if (t.thrower == victim) continue;
        const int steps = stats.frame - t.frame;
        const double reach = 0.99 * (1.0 - std::pow(0.99, steps)) / 0.01; // sum of the drag factors
        const double cx = t.x + 0.6 * t.vx * reach, cy = t.y + 0.6 * t.vy * reach;
        const double d = std::hypot(v.x - cx, v.y - cy);
        const double inner = std::max(2.0, (steps - 1) / 6.0) * reach, outer = 5.9 * reach;
        const double miss = d < inner ? inner - d : (d > outer ? d - outer : 0.0);
        if (best < 0 || miss <= best_miss) {
            best = t.thrower;
            best_miss = miss;
        }
    }
    return best;
}

static void credit_hit(int victim, int shooter, int slot, float hull_before)
{
    TShipRec &v = records[static_cast<size_t>(victim)];
    // A weapon from elsewhere (--extra-weapon) has a damage the host does not
    // know: each hit test that strikes counts one shot.
    const bool known = weapon_names[slot] == weapon_own_name(slot);
    const long struck = known ? std::max(1L, std::lround((hull_before - v.hull) / weapon_facts[slot].damage)) : 1L;
    WeaponStats &ws = stats.weapons[static_cast<size_t>(slot)];
    ws.hits += static_cast<int>(struck);
    ws.damage += static_cast<double>(hull_before) - static_cast<double>(v.hull);
    particles_weapon_hit(slot, static_cast<int>(struck));
    if (shooter < 0) return;
    ws.credited_hits += static_cast<int>(struck);
    ShipBook &b = books[static_cast<size_t>(victim)];
    b.last_hitter = shooter;
    b.last_hit_slot = slot;
}

//----------------------------------------------------------------------------
// The frame
//----------------------------------------------------------------------------
static void ship_phase(const ShipInput &human)
{
    const bool flown = config.human_ship >= 0 && static_cast<size_t>(config.human_ship) < books.size();
    pilots_begin_frame(records, flown ? &books[static_cast<size_t>(config.human_ship)] : nullptr);
    for (size_t i = 0; i < records.size(); ++i) {
        TShipRec &r = records[i];
        ShipBook &b = books[i];
        const int index = static_cast<int>(i);
        if (replayed)
            b.input = replayed->inputs[i];
        else
            b.input = index == config.human_ship ? human : pilot_fly(index, records, battle_ship_slot(index), b);
        if (decision_log) decision_log->inputs.push_back(b.input);
        r.thrust = b.input.thrust;
        r.turn_neg = b.input.turn_neg;
        r.turn_pos = b.input.turn_pos;
        const bool was_alive = r.alive != 0;
        ship_api.rs_inv_lib(&r);
        if (was_alive && !r.alive) {
            on_death(index);
        } else if (!was_alive && r.alive) {
            on_respawn(index);
        } else if (r.alive) {
            particles_ship_step(r.thrust, r.turn_pos, r.turn_neg);
        }
        ship_api.dr_fig_lib(&r);
        pilots_ship_moved(index, r);
    }
}

// Ships whose circles overlap take contact damage, both of them.
// Only the ships near each other are tested, in the order of the loop over
// every pair.
static void contact(size_t i, size_t j)
{
    TShipRec &a = records[i], &b = records[j];
    ship_api.on_cdh_lib(b.id, &a);
    ship_api.on_cdh_lib(a.id, &b);
    ++stats.contacts;
    if (decision_log) decision_log->contacts.emplace_back(static_cast<int>(i), static_cast<int>(j));
}

static void contact_phase()
{
    if (replayed) {
        for (const auto &[i, j] : replayed->contacts) contact(static_cast<size_t>(i), static_cast<size_t>(j));
        return;
    }
    contacts_grid(
        records, [](size_t i) { return records[i].alive && books[i].spawn_shield <= 0; }, contact);
}

// Ship `i` asks weapon `slot` to fire; the host's books follow the answer.
static void fire(int slot, size_t i)
{
    const WeaponPlugin &w = weapon_api[slot];
    const bool burst = weapon_facts[slot].burst;
    TShipRec &r = records[i];
    ShipBook &b = books[i];
    const float energy_before = r.energy;
    if (decision_log) decision_log->fires.emplace_back(slot, static_cast<int>(i));
    if ((w.wp_add_new(&r) & 0xFF) == 0) return; // the low byte is the result
    ++stats.weapons[static_cast<size_t>(slot)].fired;
    stats.weapons[static_cast<size_t>(slot)].energy +=
        static_cast<double>(energy_before) - static_cast<double>(r.energy);
    b.spawn_shield = 0; // a ship that fires is in the fight
    if (burst) {
        b.burst_cooldown = burst_facts.cooldown_frames;
        b.burst_shield = burst_facts.shield_frames;
        bursts.push_back({static_cast<int>(i), r.x, r.y, r.vx, r.vy, stats.frame});
        particles_burst_thrown();
    }
}

static void weapon_phase(int slot)
{
    const WeaponPlugin &w = weapon_api[slot];
    const bool burst = weapon_facts[slot].burst;
    w.rs_inv_lib();

    const int in_flight = w.get_wpcol();
    w.dr_fig_lib();
    particles_weapon_draw(slot, in_flight);

    for (size_t i = 0; i < records.size(); ++i) {
        TShipRec &r = records[i];
        if (books[i].spawn_shield > 0 || (burst && books[i].burst_shield > 0)) continue;
        const float hull_before = r.hull;
        const int32_t owner = w.cd_wep_tst(&r);
        if (owner == -1) continue;
        const int victim = static_cast<int>(i);
        const int shooter = burst ? burst_thrower(victim) : ship_of_id(owner);
        credit_hit(victim, shooter, slot, hull_before);
    }

    if (replayed) {
        for (const auto &[s, i] : replayed->fires)
            if (s == slot) fire(slot, static_cast<size_t>(i));
    } else {
        for (size_t i = 0; i < records.size(); ++i) {
            const ShipBook &b = books[i];
            if (!b.input.fire || !records[i].alive || battle_ship_slot(static_cast<int>(i)) != slot) continue;
            if (burst && b.burst_cooldown > 0) continue;
            fire(slot, i);
        }
    }

    WeaponStats &ws = stats.weapons[static_cast<size_t>(slot)];
    ws.shots = w.get_wpcol();
    ws.peak_shots = std::max(ws.peak_shots, ws.shots);
}

static void play_frame(int frame_ms, const ShipInput &human)
{
    const int f = ++stats.frame;
    call_watch_where(f, records.data(), records.size());
    particles_begin_frame(f);
    std::erase_if(bursts, [f](const BurstThrow &t) { return f - t.frame > burst_facts.shield_frames; });

    // Ships: textured quads in the current colour, blended by their alpha.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    ship_phase(human);
    contact_phase();
    // The ship plug-in draws its exhaust under the host's state: untextured
    // (the ship texture is still bound) and added up, so flames glow.
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    ship_api.reset_lib(frame_ms);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    for (int slot = 0; slot < SLOT_MAX; ++slot)
        if (weapon_libs[slot].handle) weapon_phase(slot);
    glDisable(GL_TEXTURE_2D);

    // The host counts reload down; no plug-in does.
    for (size_t i = 0; i < records.size(); ++i) {
        TShipRec &r = records[i];
        ShipBook &b = books[i];
        if (r.reload > 0) --r.reload;
        if (b.burst_cooldown > 0) --b.burst_cooldown;
        if (b.burst_shield > 0) --b.burst_shield;
        if (b.spawn_shield > 0) --b.spawn_shield;
        if (!record_marked(r, static_cast<int>(i))) {
            ++stats.record_faults;
            mark_record(r, static_cast<int>(i));
        }
    }

    stats.ship_particles = particles_alive(-1);
    stats.peak_ship_particles = std::max(stats.peak_ship_particles, stats.ship_particles);
    for (int slot = 0; slot < SLOT_MAX; ++slot) {
        WeaponStats &ws = stats.weapons[static_cast<size_t>(slot)];
        ws.particles = particles_alive(slot);
        ws.peak_particles = std::max(ws.peak_particles, ws.particles);
    }
}

void battle_frame(int frame_ms, const ShipInput &human)
{
    if (decision_log) {
        *decision_log = FrameDecisions{};
        decision_log->frame_ms = frame_ms;
        decision_log->selections.swap(picks_before_frame);
    }
    play_frame(frame_ms, human);
}

void battle_log_decisions(FrameDecisions *log)
{
    decision_log = log;
    picks_before_frame.clear();
}

void battle_replay_frame(const FrameDecisions &decided)
{
    for (const auto &[ship, weapon] : decided.selections) {
        records[static_cast<size_t>(ship)].weapon = weapon;
        books[static_cast<size_t>(ship)].held_weapon = weapon;
    }
    replayed = &decided;
    play_frame(decided.frame_ms, ShipInput{});
    replayed = nullptr;
}

const std::vector<TShipRec> &battle_records() { return records; }
const std::vector<ShipBook> &battle_books() { return books; }
const BattleStats &battle_stats() { return stats; }

//----------------------------------------------------------------------------
// Replacing a plug-in between two frames
//----------------------------------------------------------------------------
const char *battle_plugin_file(int which) { return which < 0 ? ship_plugin_file : weapon_file(which); }

bool battle_replace_plugin(int which, PluginLib &lib, const std::string &name, std::string &error)
{
    if (which < 0) {
        ShipPlugin api{};
        if (plugin_bind_ship(&lib, &api) != 0) return error = plugin_loader_message(), false;
        call_watch_ship(api, name);
        std::swap(ship_lib, lib);
        ship_api = api;
        // The ship particles went with the old module; the records carry on.
        particles_forget(-1);
        return true;
    }
    WeaponPlugin api{};
    if (plugin_bind_weapon(&lib, &api) != 0) return error = plugin_loader_message(), false;
    call_watch_weapon(which, api, name);
    std::swap(weapon_libs[which], lib);
    weapon_api[which] = api;
    weapon_names[which] = name;
    // Its shots and particles went with the old module.
    particles_forget(which);
    if (weapon_facts[which].burst) bursts.clear();
    stats.weapons[static_cast<size_t>(which)].shots = 0;
    return true;
}
