// ending.h - how the arena ends when it is not at the end of its battle:
// asked to stop (SIGINT, SIGTERM, SIGHUP), it finishes the frame and leaves
// through its normal exit path, which removes what it made; a plug-in that
// calls exit or _exit during a call ends it with exit code 3 and a line
// naming the call, not with the plug-in's status and nothing said. Under
// ending_guard_calls a plug-in that crashes is named before the process dies
// of its signal, and one that does not return is named and ends the arena.
#pragma once

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------

// The exit code of a battle a plug-in ended by calling exit.
constexpr int kEndedByPlugin = 3;

// The exit code of a battle a plug-in call stopped by not returning.
constexpr int kCallTimedOut = 4;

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

// From now on, while plug-in code runs (a call or a load): a fatal signal
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) writes a line
// naming the call, then ends the process by that signal; _exit or _Exit
// ends it with kEndedByPlugin and a line; a call still running after
// `timeout_s` seconds of the arena's running time (0: no bound) is named and
// ends it with kCallTimedOut. Each removes the copy ending_temporary names.
void ending_guard_calls(double timeout_s);

// The private copy of a plug-in being loaded now and the folder of the
// copies (nullptr: none), removed where a crash or a hang ends the process.
void ending_temporary(const char *file, const char *folder);

// Puts back the handlers of ending_guard_calls that a plug-in replaced with
// its own, naming the plug-in once; cheap enough for every frame.
void ending_check_handlers();
