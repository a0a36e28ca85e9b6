// call_watch.cpp - the forwarding functions put in place of the bound
// exports, and what they note of each call.
#include "call_watch.h"

#include "battle_types.h" // SLOT_COUNT: the weapon places
#include "fp_control.h"   // the FP control words a call must leave as it found them
#include "host_exports.h" // every export by one index, with its name
#include "host_ship.h"    // host_record_byte_unused: the bytes no plug-in may touch

#include <array>   // the changes of one record, by byte
#include <atomic>  // what the watchdog thread reads of the running call
#include <cstddef> // offsetof: the record's fields by name
#include <cstdint> // record bytes
#include <cstdio>  // snprintf of a fault, the warnings
#include <cstring> // memcpy of a record, memcmp of its unused runs
#include <dlfcn.h> // dladdr: the plug-in a code address lies in
#include <vector>  // the unused runs

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------

// The plug-ins by index: the ship, then a weapon slot's at 1 + slot.
static constexpr int kShip = 0;
static constexpr int kPlugins = 1 + SLOT_COUNT;
// More shots than any shot list holds: a get_wpcol above it returns garbage.
static constexpr int32_t kMostShots = 1 << 20;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static ShipPlugin real_ship{};
static WeaponPlugin real_weapons[SLOT_COUNT]{};
static std::string plugin_names[kPlugins];
// The same names and the step as plain text, for a signal handler to read.
static char names_text[kPlugins][96];
static char step_text[1024];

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

// For the watchdog thread: how deep in plug-in code the arena is (calls and
// a step), and a count that moves at every call's start and end.
static std::atomic<int> depth{0};
static std::atomic<uint32_t> activity{0};
static bool step_running = false;

// From the first frame on: every record as the last call left it, to find
// a record changed between calls or by a call it was not given.
static bool tracking = false;
static bool suspect = false; // a record changed outside its calls: every call checks them all
static std::vector<TShipRec> seen;

// The FP control words the host computes under; a call that leaves them
// changed is named once and they are put back.
// Its exception masks, precision and rounding: the bits of the x87 word
// that change a result. A plug-in's start-up sets 0x133F (the same
// arithmetic as the process's 0x037F), so the other bits are not compared.
static constexpr uint16_t kX87Control = 0x0F3F;
static const uint16_t host_x87 = fp_x87_word();
static const uint32_t host_sse = fp_sse_word();
static bool said_x87 = false, said_sse = false, said_shots = false, said_between = false, said_stale = false,
            said_frame = false;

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

// The record's fields by byte, for naming what changed.
struct Field {
    size_t offset, size;
    const char *name;
};
static const Field record_fields[] = {{offsetof(TShipRec, x), 4, "x"},
                                      {offsetof(TShipRec, y), 4, "y"},
                                      {offsetof(TShipRec, vx), 4, "vx"},
                                      {offsetof(TShipRec, vy), 4, "vy"},
                                      {offsetof(TShipRec, id), 4, "id"},
                                      {offsetof(TShipRec, angle), 4, "angle"},
                                      {offsetof(TShipRec, spin), 4, "spin"},
                                      {offsetof(TShipRec, radius), 4, "radius"},
                                      {offsetof(TShipRec, hull), 4, "hull"},
                                      {offsetof(TShipRec, energy), 4, "energy"},
                                      {offsetof(TShipRec, alive), 1, "alive"},
                                      {offsetof(TShipRec, gun_side), 1, "gun_side"},
                                      {offsetof(TShipRec, weapon), 4, "weapon"},
                                      {offsetof(TShipRec, gun_angle), 4, "gun_angle"},
                                      {offsetof(TShipRec, reload), 4, "reload"},
                                      {offsetof(TShipRec, weapons), sizeof(int32_t *), "weapons"},
                                      {offsetof(TShipRec, thrust), 1, "thrust"},
                                      {offsetof(TShipRec, turn_neg), 1, "turn_neg"},
                                      {offsetof(TShipRec, turn_pos), 1, "turn_pos"}};
// "hull (byte 32)": the field that holds `byte`, by its first byte.
static std::string field_at(size_t byte)
{
    for (const Field &f : record_fields)
        if (byte >= f.offset && byte < f.offset + f.size)
            return std::string(f.name) + " (byte " + std::to_string(f.offset) + ")";
    return "unused byte " + std::to_string(byte);
}

// The bytes only plug-ins change: the host writes the inputs, the weapon
// choice and reload between calls, and marks the unused bytes.
static bool host_writes(size_t byte)
{
    static constexpr ByteRun host_fields[] = {
        {offsetof(TShipRec, thrust), offsetof(TShipRec, thrust) + 1},
        {offsetof(TShipRec, turn_neg), offsetof(TShipRec, turn_neg) + 1},
        {offsetof(TShipRec, turn_pos), offsetof(TShipRec, turn_pos) + 1},
        {offsetof(TShipRec, weapon), offsetof(TShipRec, weapon) + sizeof(TShipRec::weapon)},
        {offsetof(TShipRec, reload), offsetof(TShipRec, reload) + sizeof(TShipRec::reload)}};
    for (const ByteRun &f : host_fields)
        if (byte >= f.begin && byte < f.end) return true;
    return host_record_byte_unused(byte);
}
static std::vector<ByteRun> plugin_only_runs()
{
    std::vector<ByteRun> runs;
    for (size_t i = 0; i < SHIPREC_USED_SIZE; ++i) {
        if (host_writes(i)) continue;
        if (runs.empty() || runs.back().end != i) runs.push_back({i, i});
        runs.back().end = i + 1;
    }
    return runs;
}
static const std::vector<ByteRun> plugin_runs = plugin_only_runs();

// The first byte in `runs` at which `a` and `b` differ, or SIZE_MAX.
static size_t first_difference(const uint8_t *a, const uint8_t *b, const std::vector<ByteRun> &runs)
{
    for (const ByteRun &run : runs) {
        if (std::memcmp(a + run.begin, b + run.begin, run.end - run.begin) == 0) continue;
        for (size_t i = run.begin; i < run.end; ++i)
            if (a[i] != b[i]) return i;
    }
    return SIZE_MAX;
}

static const uint8_t *bytes_of(const TShipRec &r) { return reinterpret_cast<const uint8_t *>(&r); }

// Before a call given a record: whether its bytes only plug-ins write
// changed since the last call given it ended; if so, from now on every call
// is checked for the records it was not given (check_others).
static void check_own(const Running &call)
{
    const size_t s = static_cast<size_t>(ship_of(call.record));
    if (s >= seen.size()) return;
    const size_t byte = first_difference(bytes_of(records[s]), bytes_of(seen[s]), plugin_runs);
    if (byte == SIZE_MAX) return;
    suspect = true;
    if (!said_between)
        std::fprintf(stderr,
                     "arena: warning: ship %zu's %s changed since the last call given its record (found before %s): "
                     "a write through an address kept from an earlier call, or a plug-in's own thread (said once)\n",
                     s + 1, field_at(byte).c_str(), describe(call).c_str());
    said_between = true;
    seen[s] = records[s];
}

// After a call, once a record was found changed: the records it was not
// given that changed, in the bytes only plug-ins write.
static void check_others(const Running &call)
{
    for (size_t s = 0; s < record_count && s < seen.size(); ++s) {
        if (&records[s] == call.record) continue;
        const size_t byte = first_difference(bytes_of(records[s]), bytes_of(seen[s]), plugin_runs);
        if (byte == SIZE_MAX) continue;
        if (!said_stale)
            std::fprintf(stderr,
                         "arena: warning: %s changed ship %zu's %s, a record it was not given: a write through an "
                         "address kept from an earlier call, or a plug-in's own thread writing meanwhile (said "
                         "once)\n",
                         describe(call).c_str(), s + 1, field_at(byte).c_str());
        said_stale = true;
        seen[s] = records[s];
    }
}

// At a frame's start: every record as the calls given it left it, in the
// bytes only plug-ins write; one that changed turns on check_others.
static void check_frame()
{
    for (size_t s = 0; s < record_count && s < seen.size(); ++s) {
        const size_t byte = first_difference(bytes_of(records[s]), bytes_of(seen[s]), plugin_runs);
        if (byte == SIZE_MAX) continue;
        suspect = true;
        if (!said_frame)
            std::fprintf(stderr,
                         "arena: warning: ship %zu's %s changed outside the calls given its record (found at frame "
                         "%d): a write through an address kept from an earlier call, or a plug-in's own thread; "
                         "every call is watched for it from now on (said once)\n",
                         s + 1, field_at(byte).c_str(), frame);
        said_frame = true;
    }
    seen.assign(records, records + record_count);
}

// After a call or a load (`who`, made only when needed): the FP control
// words as the host left them, else put back.
template <typename Who> static void check_fp(Who who)
{
    const uint16_t x87 = fp_x87_word();
    if ((x87 & kX87Control) != (host_x87 & kX87Control)) {
        if (!said_x87)
            std::fprintf(stderr,
                         "arena: warning: %s left the x87 control word changed (0x%04X -> 0x%04X), which would change "
                         "every later call's arithmetic; the arena puts it back after every call (said once)\n",
                         who().c_str(), host_x87 & kX87Control, x87 & kX87Control);
        said_x87 = true;
        fp_set_x87_word(static_cast<uint16_t>((x87 & ~kX87Control) | (host_x87 & kX87Control)));
    }
    const uint32_t sse = fp_sse_word();
    if ((sse & FP_MXCSR_CONTROL) != (host_sse & FP_MXCSR_CONTROL)) {
        if (!said_sse)
            std::fprintf(stderr,
                         "arena: warning: %s left the SSE control word changed (MXCSR 0x%04X -> 0x%04X), which would "
                         "change every later call's arithmetic; the arena puts it back after every call (said once)\n",
                         who().c_str(), host_sse & FP_MXCSR_CONTROL, sse & FP_MXCSR_CONTROL);
        said_sse = true;
        fp_set_sse_word((sse & ~FP_MXCSR_CONTROL) | (host_sse & FP_MXCSR_CONTROL));
    }
}

// A shot count no list holds is garbage (an export returning nothing, a
// wrong type): named once and counted as no shots.
static int32_t plausible_shots(const Running &call, int32_t shots)
{
    if (shots >= 0 && shots <= kMostShots) return shots;
    if (!said_shots)
        std::fprintf(stderr,
                     "arena: warning: %s returned %d, no shot count (0 to %d); the arena counts no shots (said "
                     "once)\n",
                     describe(call).c_str(), shots, kMostShots);
    said_shots = true;
    return 0;
}

static void moved() { activity.store(activity.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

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
        depth.store(depth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        moved();
        if (tracking && record) check_own(running);
        if (record) std::memcpy(before, record, sizeof before);
        if (noting_changes && records) all_before.assign(records, records + record_count);
    }
    ~Watch()
    {
        moved();
        depth.store(depth.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        check_fp([this] { return describe(running); });
        if (running.record) check_record(running, before);
        if (tracking && running.record && ship_of(running.record) >= 0)
            seen[static_cast<size_t>(ship_of(running.record))] = *running.record;
        if (tracking && suspect) check_others(running);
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
        else if constexpr (fn == weapon_get_wpcol)
            return plausible_shots(running, (real_weapons[plugin - 1].*field)(args...));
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
    std::snprintf(names_text[kShip], sizeof names_text[kShip], "%s", name.c_str());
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
    std::snprintf(names_text[1 + slot], sizeof names_text[1 + slot], "%s", name.c_str());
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

void call_watch_step(const std::string &what)
{
    // A load's start-up runs under the control words it finds too.
    if (step_running) check_fp([] { return step; });
    step = what;
    std::snprintf(step_text, sizeof step_text, "%s", what.c_str());
    const bool now = !what.empty();
    if (now != step_running) depth.store(depth.load(std::memory_order_relaxed) + (now ? 1 : -1));
    step_running = now;
    moved();
}

void call_watch_where(int battle_frame, const TShipRec *battle_records, size_t count)
{
    frame = battle_frame;
    records = battle_records;
    record_count = count;
    // The host sets the records up before the first frame; from then on
    // only the bytes it writes between calls may change outside a call.
    if (battle_frame == 0) tracking = suspect = false;
    if (battle_frame > 0 && tracking) check_frame();
    if (battle_frame > 0 && !tracking) {
        seen.assign(battle_records, battle_records + count);
        tracking = true;
    }
}

bool call_watch_busy(uint32_t &moves)
{
    moves = activity.load(std::memory_order_relaxed);
    return depth.load(std::memory_order_relaxed) > 0;
}

// Appends `text` to out[0, size) at `at`; the new length.
static size_t append(char *out, size_t size, size_t at, const char *text)
{
    while (*text && at + 1 < size) out[at++] = *text++;
    out[at] = '\0';
    return at;
}
static size_t append_number(char *out, size_t size, size_t at, long n)
{
    char digits[24];
    size_t k = 0;
    unsigned long v = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do digits[k++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) && k < sizeof digits - 1);
    if (n < 0) digits[k++] = '-';
    char text[24];
    for (size_t i = 0; i < k; ++i) text[i] = digits[k - 1 - i];
    text[k] = '\0';
    return append(out, size, at, text);
}

size_t call_watch_describe(char *out, size_t size)
{
    if (size == 0) return 0;
    out[0] = '\0';
    const Running call = running;
    if (call.plugin < 0) return append(out, size, 0, step_text);
    size_t at = append(out, size, 0, names_text[call.plugin]);
    at = append(out, size, at, "'s ");
    at = append(out, size, at, host_export_names[call.fn]);
    at = append(out, size, at, " (frame ");
    at = append_number(out, size, at, frame);
    if (ship_of(call.record) >= 0) {
        at = append(out, size, at, ", ship ");
        at = append_number(out, size, at, ship_of(call.record) + 1);
    }
    return append(out, size, at, ")");
}

// Base address of the library an export of plug-in `p` lies in.
static const void *library_of_plugin(int p)
{
    const void *code = p == kShip ? reinterpret_cast<const void *>(real_ship.rs_inv_lib)
                                  : reinterpret_cast<const void *>(real_weapons[p - 1].rs_inv_lib);
    Dl_info info{};
    return code && dladdr(code, &info) ? info.dli_fbase : nullptr;
}

std::string call_watch_plugin_at(const void *code)
{
    Dl_info info{};
    if (!code || !dladdr(code, &info) || !info.dli_fbase) return "";
    for (int p = 0; p < kPlugins; ++p)
        if (!plugin_names[p].empty() && library_of_plugin(p) == info.dli_fbase) return plugin_names[p];
    return info.dli_fname ? info.dli_fname : "";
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
