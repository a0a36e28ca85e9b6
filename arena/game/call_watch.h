// call_watch.h - every call the arena makes into a plug-in, watched: which
// one is running (so a plug-in that ends the process can be named), and the
// host's bytes of the record it was given (so a call that changes them is
// named with its plug-in, export and byte).
//
// The bound exports are replaced by small forwarding functions that note the
// call, call the plug-in's own export and look at the record after it; the
// plug-ins see the same arguments and calls as before.
#pragma once

#include "plugin_loader.h" // ShipPlugin, WeaponPlugin

#include <cstddef> // size_t: the ship records' count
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
