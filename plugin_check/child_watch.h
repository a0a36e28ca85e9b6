// child_watch.h - the checks run in a child process and the parent watches
// it: each step the child notes (a load, an export call) must end within a
// time bound, the child dies with its parent, a crash leaves a report of
// where it happened. The child's report reaches the parent through a pipe
// and ends with a marker: the parent prints the lines it received and never
// gives a verdict on rows it has not seen. Every process the plug-in starts
// is ended before the parent gives its verdict.
#pragma once

#include <cstddef> // size_t
#include <string>

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// How the child ended, and what the parent saw of its report.
struct ChildEnd {
    bool report_ended = false; // the report arrived whole, with its end marker
    int report_status = 1;     // the exit status the end marker gives
    bool fail_seen = false;    // a FAIL row among the lines received
    std::string last_check;    // the check of the last row received, "" for none
    bool finished = false;     // the checks returned: the child's own exit followed
    bool timed_out = false;    // a step outlived the bound: the parent ended it
    bool signaled = false;     // killed by signal `code`
    int code = 0;              // its exit code, or the signal
    std::string step;          // the step it was in
    std::string crash;         // where a crash happened, "" without one
    std::string fault;         // the first fault the child put in the page, "" for none
    int processes_left = 0;    // processes still there after the child, ended by the parent
};

// Names the place of an address for a crash report; false when it knows
// none (the battery names its guarded records).
using AddressNamer = bool (*)(const void *address, char *out, size_t size);

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Runs `checks` in a child process and waits for it: a step that lasts
// longer than `timeout_s` seconds ends it. The child's standard output is
// a pipe to the parent, which copies each line to its own. Where no child
// can be made, `checks` runs here and report_ended holds its result.
ChildEnd child_run(int (*checks)(), double timeout_s);

// In the child: the step it starts now ("loading in its folder", "rs_inv_lib
// call 12 (frame 3)"); each step has the whole time bound. A copy of the
// child (a plug-in that forked) ends here, silently.
void child_note(const char *step);

// In the child: the report is whole; `status` is its exit status.
void child_report_end(int status);

// In the child: a fault of the process (a descriptor closed, a process
// started) for the parent, which names the first one even when the report
// is cut short.
void child_fault(const char *text);

// In the child: who names addresses in a crash report.
void child_name_addresses(AddressNamer namer);

// In the child: the crash report's signal handler, for comparing what a
// plug-in left installed.
void *child_crash_handler();

// In the child: ends every process the child started (they are counted by
// the parent, which ends what they started in turn); how many there were.
int child_end_children();
