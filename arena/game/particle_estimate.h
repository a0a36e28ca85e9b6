// particle_estimate.h - the host's estimate of the particles alive inside the
// plug-ins, counted from the emissions it sees: which calls emit how many
// particles, with which fade.
//
// The particle systems cannot be asked their size, so the estimate is told
// of every event that emits (a ship's step, a respawn, a weapon's draw, a
// hit, a thrown burst) and counts each particle out when its fade runs out.
#pragma once

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// No particles anywhere, frame 0: a new battle.
void particles_reset();

// Frame `frame` begins: the particles whose fade ran out leave the count.
void particles_begin_frame(int frame);

// A living ship stepped with these inputs held: exhaust and jet puffs.
void particles_ship_step(bool thrust, bool turn_pos, bool turn_neg);

// A ship came back: its respawn burst.
void particles_ship_respawn();

// Weapon `slot` drew `in_flight` shots: the trails they leave.
void particles_weapon_draw(int slot, int in_flight);

// `struck` shots of weapon `slot` struck a ship: the sparks of the hit.
void particles_weapon_hit(int slot, int struck);

// The burst weapon threw a burst: its flash.
void particles_burst_thrown();

// The ship plug-in (-1) or weapon `slot` was replaced: its particles went
// with the old module.
void particles_forget(int which);

// Particles estimated alive in the ship plug-in (-1) or weapon `slot`.
int particles_alive(int which);
