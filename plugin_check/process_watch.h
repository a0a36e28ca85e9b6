// process_watch.h - what a call may not change of the host's process: the
// working directory, the x87 control word and MXCSR, the signal handlers
// and mask, the standard descriptors; and it may start no process and
// leave no thread of its own running. Read once as the host has set it,
// then compared after every load and export call, and put back.
#pragma once

#include <string>
#include <vector>

// Takes the process as it is now as the state every call must leave.
void process_watch_baseline();

// The state after a call (at `site`) compared with the baseline: a text
// per change, each put back. A process the call started is ended. A load
// (`loading`) may set the x87 control word a load sets, 0x133F, which the
// host then keeps.
std::vector<std::string> process_watch_check(const std::string &site, bool loading = false);

// A thread the call left running, or "": the checks cannot go on with it.
std::string process_watch_thread_left(const std::string &site);
