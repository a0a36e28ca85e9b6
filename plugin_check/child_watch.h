// child_watch.h - the checks run in a child process and the parent watches
// it: each step the child notes (a load, an export call) must end within a
// time bound, the child dies with its parent, a crash leaves a report of
// where it happened, and a child that ends without its verdict is told
// apart from one that gave it.
#pragma once

#include <cstddef> // size_t
#include <string>

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// How the child ended.
struct ChildEnd {
    bool verdict = false;   // with its verdict: `code` is the checker's exit status
    bool timed_out = false; // a step outlived the bound: the parent ended it
    bool signaled = false;  // killed by signal `code`
    int code = 0;           // its exit code, or the signal
    std::string step;       // the step it was in
    std::string crash;      // where a crash happened, "" without one
};

// Names the place of an address for a crash report; false when it knows
// none (the battery names its guarded records).
using AddressNamer = bool (*)(const void *address, char *out, size_t size);

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Runs `checks` in a child process and waits for it: a step that lasts
// longer than `timeout_s` seconds ends it. Standard output is flushed first.
// Where no child can be made, `checks` runs here and its result is the
// verdict.
ChildEnd child_run(int (*checks)(), double timeout_s);

// In the child: the step it starts now ("loading in its folder", "rs_inv_lib
// call 12 (frame 3)"); each step has the whole time bound.
void child_note(const char *step);

// In the child: its verdict is out; what ends it now is its own exit.
void child_verdict_given();

// In the child: who names addresses in a crash report.
void child_name_addresses(AddressNamer namer);
