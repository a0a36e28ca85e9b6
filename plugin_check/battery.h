// battery.h - the standard battery plugin-check plays on one loaded plug-in:
// a few hundred frames of a small battle in the frame order the plug-ins are
// built for, on ship records that sit inside guard-filled buffers.
//
// Every export call is watched: the guarded pages around each record and
// list (a far write faults, a near one is found), the record bytes no
// plug-in may touch and the host's weapons list; the matrix stacks and the GL error
// flag; the GL state it leaves changed; its time. What each call did (the
// records, its result, a digest of its GL call stream) is kept, so two loads
// can be compared call by call.
#pragma once

#include "plugin_loader.h" // ShipPlugin, WeaponPlugin
#include "shiprec.h"       // SHIPREC_USED_SIZE

#include <cstdint> // trace fields
#include <map>     // figures by export
#include <set>     // state changes by export
#include <string>
#include <vector>

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
enum class Kind { ship, weapon };

// The bound exports of one load, and the texture names its load created.
struct BoundPlugin {
    Kind kind = Kind::weapon;
    ShipPlugin ship{};
    WeaponPlugin weapon{};
    std::vector<uint32_t> own_textures;
};

// What one export call did, for comparing two loads.
struct CallTrace {
    uint8_t fn;        // index into battery_export_name
    int frame, ship;   // ship -1: a call without a record
    int64_t result;    // 0 for a call without one; the low byte of wp_add_new
    uint64_t gl_full;  // digest of the GL calls with their arguments
    uint64_t gl_names; // digest of the GL calls' names only
    uint32_t gl_count;
};

// A fault found after a call: the first few are kept with their text.
struct FaultList {
    std::vector<std::string> first;
    long count = 0;
    void add(const std::string &text);
};

// Thrown from a call after which the checks cannot go on (a thread of the
// plug-in still runs): why.
struct ChecksStopped {
    std::string why;
};

struct BatteryRun {
    std::vector<CallTrace> calls;
    std::vector<uint8_t> records;     // the used bytes of every record, after each call
    std::vector<uint8_t> first_spawn; // a ship plug-in's first spawn as it drew it
    FaultList record_faults;
    FaultList result_faults;  // results outside what the contract allows
    FaultList process_faults; // the host's process state changed
    FaultList gl_faults;
    std::map<std::string, std::set<std::string>> state_left; // by export
    std::map<std::string, std::pair<double, long>> cost_us;  // by export: total, calls
    int ships = 0, frames = 0;
    int fired = 0, hits = 0, deaths = 0, respawns = 0;
    int first_wpcol = -1; // a weapon's shot count right after its load
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Plays the battery. With `record_gl` off the GL calls are not recorded (the
// cost run: only the driver's time is in the figures).
BatteryRun battery_run(const BoundPlugin &plugin, bool record_gl);

// Name of export index `fn` of a trace.
const char *battery_export_name(uint8_t fn);

// Notes the step the checker takes now (each export call of the battery is
// one), so a crash or a call that never returns can be placed.
void battery_note(const char *text);

// Where `address` lies among the guarded records of the battery running
// now ("1,000 bytes from the start of ship 2's record, in the inaccessible
// stretch around it"); false when it is in none of them.
bool battery_name_address(const void *address, char *out, size_t size);

// Name of the record field at byte `offset` ("x", "unused", ...).
const char *record_field_at(size_t offset);

// Bytes of the record a plug-in owns per frame: the contract's 108.
constexpr size_t kRecordBytes = SHIPREC_USED_SIZE;
