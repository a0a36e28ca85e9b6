// battle.h - the arena's game: the five plug-ins, the ship records the host
// owns, one frame of play in the plug-ins' order, and the score.
//
// The battle draws through the plug-ins into whatever OpenGL context is
// current: the caller sets up the world projection before battle_frame and
// draws the HUD after it.
#pragma once

#include "battle_types.h"  // the weapon places, inputs, books, totals
#include "plugin_loader.h" // PluginLib
#include "shiprec.h"       // TShipRec

#include <cstdint> // the clock's time of day
#include <string>  // folders, names, messages
#include <vector>  // the records and books

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Display names of the weapon plug-ins, by slot (the fifth's once loaded).
const char *weapon_name(int slot);

// Loads the five plug-ins from `folder` (the working directory becomes that
// folder first: the plug-ins read their textures from it). The OpenGL
// context must be current. The ship plug-in seeds its generator from the
// time of day it reads while loading: `ship_time_of_day` (milliseconds since
// midnight UTC) makes that reading, -1 leaves the real clock. False with a
// message in `error` on failure.
bool battle_load(const std::string &folder, int64_t ship_time_of_day, std::string &error);

// Loads the weapon library at `path` into place `slot` (the fifth or the
// sixth), after battle_load, named by its file name. False with a message in
// `error`.
bool battle_load_extra(const std::string &path, std::string &error, int slot = SLOT_EXTRA);

// Whether a weapon plays in `slot` (the fifth and sixth only after
// battle_load_extra).
bool battle_slot_loaded(int slot);

// Unloads the plug-ins, the fifth and sixth weapons' included.
void battle_unload();

// Creates the ship records and spawns every ship.
void battle_start(const BattleConfig &config);

// One frame: inputs (pilots for every ship but the human's, whose input is
// `human`), ship steps and drawing, contacts, the ship frame time, every
// weapon's step, drawing, hit tests and firing, reload countdown.
void battle_frame(int frame_ms, const ShipInput &human);

// From now on every live frame writes what the host decided into `log`
// (cleared at each frame's start; the picks of battle_select_weapon made
// before a frame count in it); nullptr stops.
void battle_log_decisions(FrameDecisions *log);

// One frame driven by `decided` in place of the pilots, the human and the
// host's firing and contact rules: the same calls into the plug-ins as the
// frame that wrote it, the rest of the host's rules as live.
void battle_replay_frame(const FrameDecisions &decided);

// A person picks a weapon: `weapon` of the ship moves by `step` entries of
// its list (or becomes `slot` when step is 0), and stays so across respawns.
void battle_select_weapon(int ship, int step, int slot);

// Weapon slot a ship fires now.
int battle_ship_slot(int ship);

// File name of a plug-in in the plug-in folder: the ship (-1) or a weapon slot.
const char *battle_plugin_file(int which);

// Puts the freshly opened library `lib` in place of plug-in `which` (the
// ship, -1, or a weapon slot) between two frames, named `name` on the HUD.
// On success `lib` holds the old library, for the caller to close: the ship
// records carry on, the old weapon's shots in flight go with it. False, with
// the missing export in `error`, when `lib` lacks an export (nothing changes).
bool battle_replace_plugin(int which, PluginLib &lib, const std::string &name, std::string &error);

const std::vector<TShipRec> &battle_records();
const std::vector<ShipBook> &battle_books();
const BattleStats &battle_stats();
