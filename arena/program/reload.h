// reload.h - live reload: the arena watches the plug-in folder and, when a
// plug-in file is replaced, loads the new file between two frames without
// ending the battle. Also the extra weapon a plug-in author tries out in
// place of one of the four.
#pragma once

#include <chrono> // the headless pace
#include <string>

// Loads the weapon library at `path` in place of the one in `slot` (after
// battle_load), named on the HUD by its file name. False with a message.
bool reload_extra_weapon(const std::string &path, int slot, std::string &error);

// Starts watching `plugin_folder` (and the extra weapon's file) for replaced
// plug-in files. False with a message when the watch cannot be set up.
bool reload_watch(const std::string &plugin_folder, std::string &error);

// Between two frames: loads every plug-in whose file was replaced and has
// been left alone for a moment, printing what happened. Returns the HUD
// notice of the last reload or refusal while it is shown, else "".
std::string reload_between_frames(int frame);

// Keeps a headless battle under --reload in real time (one frame per
// `frame_ms`), so there is time to replace a file during it.
void reload_pace(std::chrono::steady_clock::time_point frame_start, int frame_ms);

// Ends the watch and removes the copies (the libraries mapped from them stay
// usable until closed); prints the totals of a watch.
void reload_stop();
