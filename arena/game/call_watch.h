// call_watch.h - every call the arena makes into a plug-in, watched: which
// one is running (so a plug-in that ends the process, crashes or hangs can
// be named), and the host's bytes of the record it was given (so a call that
// changes them is named with its plug-in, export and byte). What else a
// call can be seen doing cheaply is named once on standard error: the FP
// control words left changed (put back after every call), a record changed
// between calls or by a call not given it, a shot count no list holds.
//
// The bound exports are replaced by small forwarding functions that note the
// call, call the plug-in's own export and look at the record after it; the
// plug-ins see the same arguments and calls as before.
#pragma once

#include "plugin_loader.h" // ShipPlugin, WeaponPlugin

#include <cstddef> // size_t: the ship records' count
#include <cstdint> // uint32_t: the watchdog's count of calls
#include <string>

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Puts the watch around every export of the bound ship plug-in `api`, named
// `name` in what is reported; `api` then calls through it.
void call_watch_ship(ShipPlugin &api, const std::string &name);

// The same for the weapon in `slot`.
void call_watch_weapon(int slot, WeaponPlugin &api, const std::string &name);

// Notes a step that runs plug-in code outside an export ("loading
// /path/Velstra.so", "closing Velstra"); "" once it is over.
void call_watch_step(const std::string &what);

// Where the battle is, for naming a call's frame and ship: the battle says
// so at each frame and whenever its ship records move.
void call_watch_where(int frame, const TShipRec *records, size_t count);

// What is running now: "Velstra's wp_add_new (frame 57, ship 4)", the step
// of call_watch_step, or "" between calls.
std::string call_watch_running();

// The first call found changing a host byte of the record it was given
// ("Velstra's wp_add_new (frame 57, ship 4) changed unused byte 42 of the
// record (0xA7 -> 0x01)"), and how many calls did; "" and 0 when none did.
std::string call_watch_first_record_fault();

// From now on (`on`) every call given a battle record notes which of its
// bytes it changed, for call_watch_last_change; off forgets them.
void call_watch_changes(bool on);

// The last call that changed one of the `size` bytes at `offset` of ship
// `ship`'s record ("Ember's cd_wep_tst (frame 312, ship 4)"), "" when none
// has.
std::string call_watch_last_change(int ship, size_t offset, size_t size);
int call_watch_record_faults();

// Whether plug-in code runs now (a call or a step), and in `moves` a count
// that changes at every call's start and end; read by a watchdog thread.
bool call_watch_busy(uint32_t &moves);

// What call_watch_running says, written into out[0, size) without
// allocating: safe in a signal handler. Its length, 0 between calls.
size_t call_watch_describe(char *out, size_t size);

// The plug-in whose library holds the code at `code` ("Velstra"), else the
// file of the library that does, "" when none does.
std::string call_watch_plugin_at(const void *code);
