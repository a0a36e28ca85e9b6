// ending.cpp - the arena's signal handlers and its watch on exit.
#include "ending.h"

#include "call_watch.h" // the plug-in call running when the process ends

#include <csignal> // sigaction, raise
#include <cstdio>  // the line that names the call
#include <cstdlib> // on_exit
#include <string>
#include <unistd.h> // _exit

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static volatile std::sig_atomic_t stop_signal = 0;
static void (*cleanup_fn)() = nullptr;

//----------------------------------------------------------------------------
// Handlers
//----------------------------------------------------------------------------

// Notes the signal; the frame loops end at the next frame. The default comes
// back, so a second signal ends an arena stuck inside a plug-in.
static void on_signal(int sig)
{
    stop_signal = sig;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
}

// Runs at exit: when a plug-in call is running, the plug-in called exit.
// The status it gave is replaced, so the end is never taken for a battle
// that finished.
static void on_process_exit(int status, void *)
{
    const std::string call = call_watch_running();
    if (call.empty()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "arena: the process was ended (exit %d) by a plug-in during %s; the battle did not finish\n",
                 status, call.c_str());
    if (cleanup_fn) cleanup_fn();
    std::fflush(nullptr);
    _exit(kEndedByPlugin);
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void ending_install(void (*cleanup)())
{
    cleanup_fn = cleanup;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART; // a write of the report is not cut short by it
    sigemptyset(&sa.sa_mask);
    // A signal the arena was started with ignored (nohup, a background
    // job) stays ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    on_exit(on_process_exit, nullptr);
}

int ending_signal() { return stop_signal; }

int ending_exit(int rc)
{
    const int sig = stop_signal;
    if (sig == 0) return rc;
    std::fflush(nullptr);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return 128 + sig;
}
