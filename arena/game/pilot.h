// pilot.h - the arena's AI pilots: turn towards the nearest living enemy,
// close in, aim a gun where its shot will meet the enemy and fire when
// aligned and in reach, throw a burst when it would strike hard, use both
// jets at times.
#pragma once

#include "battle_types.h" // ShipInput, ShipBook, weapon slots
#include "shiprec.h"      // TShipRec

#include <cstdint>
#include <vector>

// Fresh pilot state for `ships` ships; `seed` drives the pilots' own
// choices; `human` is the ship a person flies (-1: none), whom the pilots
// nearest to it go after when it has flown far from everyone, and leave
// alone while it is new to a life.
void pilot_reset(int ships, uint64_t seed, int human = -1);

// Where the ships are this frame, for the pilots' searches: filed before
// the ships move (pilots_begin_frame), then told of each ship's step
// (pilots_ship_moved), so every search looks only at the ships near.
// `human` is the book of the human's ship (its spawn shield, its input of
// the last frame), null when no person flies: a person's ship new to its
// life is no pilot's target (see pilot.cpp).
void pilots_begin_frame(const std::vector<TShipRec> &records, const ShipBook *human = nullptr);
void pilots_ship_moved(int ship, const TShipRec &record);

// Frames left in which the pilots leave the human's ship alone because it
// has touched no key in its new life (0: none left, or it has); the spawn
// shield's frames aside.
int pilot_human_grace_left();

// The input of ship `self` for this frame, flying weapon `slot`.
ShipInput pilot_fly(int self, const std::vector<TShipRec> &records, int slot, const ShipBook &book);

// A uniform integer in [0, n) from the host's own generator (spawn layout,
// pilots); the plug-ins' generators are their own.
uint32_t host_random(uint32_t n);
void host_random_seed(uint64_t seed);
