// playback.h - the command line's side of replays: the header a recording
// starts with, and a replay file opened for playing back, its battle's
// options taken and its plug-in files found and compared.
#pragma once

#include "options.h"    // Options
#include "replay_run.h" // Replay, ReplayHeader, ReplayCheck

#include <cstdint>

// The header of the replay of the battle `o` starts with `config`, the ship
// plug-in loaded at `time_of_day`.
ReplayHeader playback_header(const Options &o, const BattleConfig &config, int64_t time_of_day);

// Reads o.replay into `replay`, puts the recorded battle's options into `o`
// and finds its plug-in files (o.plugins; the recorded extra weapon unless
// --extra-weapon names another), saying which differ from the recording.
// 0, or 2 with the reason printed.
int playback_open(Options &o, Replay &replay);

// Loads the opened replay's weapons of the fifth and sixth places (a
// tournament's), after the five and before the battle starts, as the
// worker did. 0, or 2 with the reason printed.
int playback_load_extras(const Replay &replay);

// arena --replay REPORT --battle N: the tournament battle played again as
// its worker played it (the report's settings and plan say which), its row
// compared with the report's, recorded with --record. The exit code: 0 the
// same row, 1 another, 2 no such battle or report.
int playback_report_battle(const Options &o);

// Writes the opened replay to o.export_raw unpacked, for a player without
// zstd. 0, or 2 with the reason printed.
int playback_export_raw(const Options &o, const Replay &replay);

// The frames to play: the replay's, or fewer with --frames.
int playback_frames(const Options &o, const Replay &replay);

// Checks the battle after `frame` against the replay; prints the parting once
// it is named. True while the battle plays on.
bool playback_check(const Options &o, const Replay &replay, int frame, ReplayCheck &check);

// Plays frames `from` to `to` with the GL entry points empty (nothing
// drawn, the battle the same), each checked: a window's seek. The next
// frame to play, or -1 once the parting is printed.
int playback_seek(const Options &o, const Replay &replay, int from, int to, ReplayCheck &check);

// After the last frame: 0 when the replay kept to its recording, else 1
// with what is known of the parting printed.
int playback_verdict(const Options &o, const Replay &replay, int frames, const ReplayCheck &check);
