// replay_run.h - the running battle and its replay: recording each frame's
// decisions and state, and checking a replayed battle against its recording
// frame by frame, naming where it parts.
#pragma once

#include "replay.h" // Replay, ReplayHeader, ReplayState

#include <string>
#include <vector>

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// Where a replayed battle parted from its recording, as found so far.
struct ReplayCheck {
    int parted_at = -1;                          // the frame, -1: on track
    std::vector<int> ships;                      // whose record hashes differed there
    bool shots = false;                          // whether the shots in flight differed
    std::vector<std::vector<std::string>> calls; // by parted ship and field, its last change there
    std::string message;                         // once the fields are named
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// The state the plug-ins hold in the battle now.
ReplayState replay_state_now();

// A plug-in file as a replay names it: place, file name, path and SHA-256.
ReplayPlugin replay_plugin_file(int place, const std::string &path);

// Recording: begun after battle_start, a frame added after each
// battle_frame, finished (written) after the last frame, before the
// battle unloads.
void replay_record_begin(const ReplayHeader &header);
void replay_record_frame();
bool replay_record_finish(const std::string &path, std::string &error);

// Checks the battle after frame `frame` (0: the opening) against the
// recording. True while it may play on: on track, or parted at a frame whose
// records the recording does not keep (the check goes on to the next that
// does). False once `check.message` says where and how it parted.
bool replay_check(const Replay &replay, int frame, ReplayCheck &check);
