// call_watch.cpp - the forwarding functions put in place of the bound
// exports, and what they note of each call.
#include "call_watch.h"

#include "battle_types.h" // SLOT_COUNT: the weapon places
#include "host_exports.h" // every export by one index, with its name
#include "host_ship.h"    // host_record_byte_unused: the bytes no plug-in may touch

#include <array>   // the changes of one record, by byte
#include <cstdint> // record bytes
#include <cstdio>  // snprintf of a fault
#include <cstring> // memcpy of a record, memcmp of its unused runs
#include <vector>  // the unused runs

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------

// The plug-ins by index: the ship, then a weapon slot's at 1 + slot.
static constexpr int kShip = 0;
static constexpr int kPlugins = 1 + SLOT_COUNT;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static ShipPlugin real_ship{};
static WeaponPlugin real_weapons[SLOT_COUNT]{};
static std::string plugin_names[kPlugins];

// The export call running now.
struct Running {
    int plugin = -1; // -1: none
    int fn = 0;
    const TShipRec *record = nullptr; // the record it was given, if any
};
static Running running;
static std::string step; // plug-in code run outside an export
static std::string first_fault;
static int faults = 0;
// Where the battle is, as it last said (call_watch_where).
static int frame = 0;
static const TShipRec *records = nullptr;
static size_t record_count = 0;

// Under call_watch_changes: by ship and record byte, the last call that
// changed it and its frame.
struct Change {
    Running call;
    int frame = 0;
    uint64_t order = 0; // calls_made when it was
};
static uint64_t calls_made = 0;
static bool noting_changes = false;
static std::vector<std::array<Change, SHIPREC_USED_SIZE>> changes;

//----------------------------------------------------------------------------
// What a call is
//----------------------------------------------------------------------------
// The index of the battle record `record` is, or -1.
static long ship_of(const TShipRec *record)
{
    return records && record >= records && record < records + record_count ? record - records : -1;
}

static std::string describe(const Running &call, int at_frame)
{
    std::string text =
        plugin_names[call.plugin] + "'s " + host_export_names[call.fn] + " (frame " + std::to_string(at_frame);
    if (ship_of(call.record) >= 0) text += ", ship " + std::to_string(ship_of(call.record) + 1);
    return text + ")";
}
static std::string describe(const Running &call) { return describe(call, frame); }

// After any call, under call_watch_changes: the bytes it changed in any
// battle record are its (a plug-in may keep a record's address and write
// it from a later call). `before` holds every record as it was.
static void note_changes(const Running &call, const std::vector<TShipRec> &before)
{
    if (changes.size() < record_count) changes.resize(record_count);
    for (size_t s = 0; s < record_count && s < before.size(); ++s) {
        const auto *now = reinterpret_cast<const uint8_t *>(&records[s]);
        const auto *was = reinterpret_cast<const uint8_t *>(&before[s]);
        if (std::memcmp(now, was, SHIPREC_USED_SIZE) == 0) continue;
        for (size_t i = 0; i < SHIPREC_USED_SIZE; ++i)
            if (now[i] != was[i]) changes[s][i] = {call, frame, calls_made};
    }
}

// The record's unused bytes as runs [begin, end), from host_record_byte_unused
// (the one place they are named), found once: the check after every call
// compares each run whole and looks byte by byte only where one differs.
struct ByteRun {
    size_t begin, end;
};
static std::vector<ByteRun> unused_runs()
{
    std::vector<ByteRun> runs;
    for (size_t i = 0; i < SHIPREC_USED_SIZE; ++i) {
        if (!host_record_byte_unused(i)) continue;
        if (runs.empty() || runs.back().end != i) runs.push_back({i, i});
        runs.back().end = i + 1;
    }
    return runs;
}
static const std::vector<ByteRun> host_runs = unused_runs();

// After a call given a record: the first host byte it changed, if any.
static void check_record(const Running &call, const uint8_t *before)
{
    const uint8_t *now = reinterpret_cast<const uint8_t *>(call.record);
    for (const ByteRun &run : host_runs) {
        if (std::memcmp(now + run.begin, before + run.begin, run.end - run.begin) == 0) continue;
        size_t i = run.begin;
        while (now[i] == before[i]) ++i;
        if (faults++ == 0) {
            char what[96];
            std::snprintf(what, sizeof what, " changed unused byte %zu of the record (0x%02X -> 0x%02X)", i, before[i],
                          now[i]);
            first_fault = describe(call) + what;
        }
        return;
    }
}

// Notes a call for as long as it runs; after it, looks at its record.
struct Watch {
    Running outer;
    uint8_t before[SHIPREC_USED_SIZE] = {};
    std::vector<TShipRec> all_before; // under call_watch_changes

    Watch(int plugin, int fn, const TShipRec *record) : outer(running)
    {
        running = {plugin, fn, record};
        if (record) std::memcpy(before, record, sizeof before);
        if (noting_changes && records) all_before.assign(records, records + record_count);
    }
    ~Watch()
    {
        if (running.record) check_record(running, before);
        ++calls_made;
        if (noting_changes && records) note_changes(running, all_before);
        running = outer;
    }
};

//----------------------------------------------------------------------------
// The forwarding functions
//----------------------------------------------------------------------------
static const TShipRec *record_of(TShipRec *record) { return record; }
template <typename T> static const TShipRec *record_of(T) { return nullptr; }

// One per export type; its `call` for export `fn` of plug-in `plugin`
// (whose own function is at `field` of its real export table) has the
// export's own type and calling convention.
template <typename Fn> struct Forward;
template <typename R, typename... A> struct Forward<R(PLUGIN_CALL *)(A...)> {
    template <int plugin, int fn, auto field> static R PLUGIN_CALL call(A... args)
    {
        const TShipRec *record = nullptr;
        ((record = record ? record : record_of(args)), ...);
        Watch watch(plugin, fn, record);
        if constexpr (plugin == kShip)
            return (real_ship.*field)(args...);
        else
            return (real_weapons[plugin - 1].*field)(args...);
    }
};

template <int slot> static void forward_weapon(WeaponPlugin &api)
{
#define FORWARD_WEAPON(name, result, params, bytes)                                                                    \
    api.name = Forward<weapon_##name##_fn>::call<1 + slot, weapon_##name, &WeaponPlugin::name>;
    PLUGIN_WEAPON_EXPORTS(FORWARD_WEAPON)
#undef FORWARD_WEAPON
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void call_watch_ship(ShipPlugin &api, const std::string &name)
{
    real_ship = api;
    plugin_names[kShip] = name;
#define FORWARD_SHIP(name, result, params, bytes)                                                                      \
    api.name = Forward<ship_##name##_fn>::call<kShip, ship_##name, &ShipPlugin::name>;
    PLUGIN_SHIP_EXPORTS(FORWARD_SHIP)
#undef FORWARD_SHIP
}

void call_watch_weapon(int slot, WeaponPlugin &api, const std::string &name)
{
    static_assert(SLOT_COUNT == 4, "one case per weapon slot");
    real_weapons[slot] = api;
    plugin_names[1 + slot] = name;
    switch (slot) {
    case 0:
        forward_weapon<0>(api);
        break;
    case 1:
        forward_weapon<1>(api);
        break;
    case 2:
        forward_weapon<2>(api);
        break;
    default:
        forward_weapon<3>(api);
        break;
    }
}

void call_watch_step(const std::string &what) { step = what; }

void call_watch_where(int battle_frame, const TShipRec *battle_records, size_t count)
{
    frame = battle_frame;
    records = battle_records;
    record_count = count;
}

std::string call_watch_running() { return running.plugin >= 0 ? describe(running) : step; }

std::string call_watch_first_record_fault() { return first_fault; }

int call_watch_record_faults() { return faults; }

void call_watch_changes(bool on)
{
    noting_changes = on;
    changes.clear();
}

std::string call_watch_last_change(int ship, size_t offset, size_t size)
{
    if (ship < 0 || static_cast<size_t>(ship) >= changes.size() || offset >= SHIPREC_USED_SIZE) return "";
    const Change *last = nullptr;
    for (size_t i = offset; i < offset + size && i < SHIPREC_USED_SIZE; ++i) {
        const Change &c = changes[static_cast<size_t>(ship)][i];
        if (c.call.plugin >= 0 && (!last || c.order > last->order)) last = &c;
    }
    return last ? describe(last->call, last->frame) : "";
}
