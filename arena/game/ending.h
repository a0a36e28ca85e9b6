// ending.h - how the arena ends when it is not at the end of its battle:
// asked to stop (SIGINT, SIGTERM, SIGHUP), it finishes the frame and leaves
// through its normal exit path, which removes what it made; a plug-in that
// calls exit during a call ends it with exit code 3 and a line naming the
// call, not with the plug-in's status and nothing said.
#pragma once

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------

// The exit code of a battle a plug-in ended by calling exit.
constexpr int kEndedByPlugin = 3;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Catches the three signals, unless the arena was started with one ignored
// (a second one ends the process at once), and watches for a plug-in
// calling exit; `cleanup` then runs before the process ends (it removes the
// reload copies).
void ending_install(void (*cleanup)());

// The signal that asked the arena to stop, 0 while none has.
int ending_signal();

// What main returns: `rc`, or, when a signal stopped the battle, the end by
// that signal (the shell sees the arena stopped by it, as if not caught).
int ending_exit(int rc);
