// ending.cpp - the arena's signal handlers, its watch on exit and _exit,
// and the watchdog on calls that do not return.
//
// What runs in a signal handler or after a plug-in's _exit only writes
// preformatted text (call_watch_describe), unlinks and ends the process:
// the heap and stdio may be half-changed by the code that stopped.
#include "ending.h"

#include "call_watch.h" // the plug-in call running when the process ends

#include <csignal> // sigaction, raise
#include <cstdio>  // the line that names the call
#include <cstdlib> // on_exit
#include <cstring> // strlen, the temporary paths
#include <ctime>   // nanosleep: the watchdog's tick
#include <pthread.h>
#include <string>
#include <sys/syscall.h> // SYS_exit_group: the end without our own _exit
#include <unistd.h>      // write, unlink, rmdir

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static volatile std::sig_atomic_t stop_signal = 0;
static void (*cleanup_fn)() = nullptr;
static volatile std::sig_atomic_t guarding = 0;
static double call_timeout_s = 0.0;
static char temporary_file[4096], temporary_folder[4096];

// The signals a plug-in's fault ends the process with, and their names
// (strsignal is not safe in a handler).
struct Fatal {
    int sig;
    const char *name;
};
static const Fatal fatal_signals[] = {
    {SIGSEGV, "segmentation fault"},  {SIGBUS, "bus error"}, {SIGILL, "illegal instruction"},
    {SIGFPE, "arithmetic exception"}, {SIGABRT, "abort"},    {SIGTRAP, "trap"},
    {SIGSYS, "bad system call"}};
static bool said_handler = false;
// The handlers' own stack: a plug-in that overflows its stack is named too.
static char handler_stack[64 * 1024];

//----------------------------------------------------------------------------
// Safe in a handler
//----------------------------------------------------------------------------
// The process ends with `code`, no atexit run, no _exit of ours.
[[noreturn]] static void end_process(int code)
{
    for (;;) syscall(SYS_exit_group, code);
}

static void remove_temporary()
{
    if (temporary_file[0]) unlink(temporary_file);
    if (temporary_folder[0]) rmdir(temporary_folder); // only empty: a copy lives only while it loads
}

static void say(const char *text) { (void)!write(2, text, std::strlen(text)); }

static void append(char *out, size_t size, const char *text)
{
    size_t at = std::strlen(out);
    while (*text && at + 1 < size) out[at++] = *text++;
    out[at] = '\0';
}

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
    end_process(kEndedByPlugin);
}

// A fatal signal: the call named, the copy removed, then the default
// action, so the exit status is still the signal's.
static void on_fatal(int sig, siginfo_t *, void *)
{
    char call[1200], line[1500] = "arena: ";
    const char *name = "fatal signal";
    for (const Fatal &f : fatal_signals)
        if (f.sig == sig) name = f.name;
    append(line, sizeof line, name);
    if (call_watch_describe(call, sizeof call)) {
        append(line, sizeof line, " in ");
        append(line, sizeof line, call);
        append(line, sizeof line, "; the arena ends by the signal\n");
    } else {
        append(line, sizeof line, " outside any plug-in call; the arena ends by the signal\n");
    }
    say(line);
    remove_temporary();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

static void install_fatal(int sig)
{
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Ticks while the process runs (not while it is stopped or debugged): a
// call is timed out by the arena's running time, not the wall clock's.
static void *watchdog(void *)
{
    // A tenth of the bound, at most 0.1 s.
    const double tick_s = call_timeout_s / 10 < 0.1 ? call_timeout_s / 10 : 0.1;
    const timespec tick = {0, static_cast<long>(tick_s * 1e9)};
    uint32_t last = 0;
    double stalled = 0.0;
    for (;;) {
        nanosleep(&tick, nullptr);
        uint32_t moves = 0;
        if (!call_watch_busy(moves) || moves != last) {
            last = moves;
            stalled = 0.0;
            continue;
        }
        stalled += tick_s;
        if (stalled + tick_s / 2 < call_timeout_s) continue;
        char call[1200], line[1500];
        call_watch_describe(call, sizeof call);
        std::snprintf(line, sizeof line, "arena: %s did not return within %g s (--call-timeout); the arena ends\n",
                      call, call_timeout_s);
        say(line);
        remove_temporary();
        end_process(kCallTimedOut);
    }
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

void ending_guard_calls(double timeout_s)
{
    stack_t alt{};
    alt.ss_sp = handler_stack;
    alt.ss_size = sizeof handler_stack;
    sigaltstack(&alt, nullptr);
    for (const Fatal &f : fatal_signals) install_fatal(f.sig);
    guarding = 1;
    if (timeout_s <= 0.0) return;
    call_timeout_s = timeout_s;
    // The watchdog takes no signal: the stop signals go to the battle.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, watchdog, nullptr) == 0) pthread_detach(thread);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void ending_temporary(const char *file, const char *folder)
{
    std::snprintf(temporary_file, sizeof temporary_file, "%s", file ? file : "");
    std::snprintf(temporary_folder, sizeof temporary_folder, "%s", folder ? folder : "");
}

void ending_check_handlers()
{
    if (!guarding) return;
    for (const Fatal &f : fatal_signals) {
        struct sigaction now {};
        if (sigaction(f.sig, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_fatal) continue;
        if (!said_handler) {
            const void *handler = (now.sa_flags & SA_SIGINFO) ? reinterpret_cast<const void *>(now.sa_sigaction)
                                                              : reinterpret_cast<const void *>(now.sa_handler);
            const std::string who = call_watch_plugin_at(handler);
            std::fprintf(stderr,
                         "arena: warning: %s put its own handler on signal %d (%s); the arena puts its own back, "
                         "so a crash in a plug-in is still named (said once)\n",
                         who.empty() ? "a plug-in" : who.c_str(), f.sig, f.name);
        }
        said_handler = true;
        install_fatal(f.sig);
    }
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

//----------------------------------------------------------------------------
// _exit and _Exit
//----------------------------------------------------------------------------
// The arena's own definitions come first in the plug-ins' symbol lookup (the
// program exports its symbols): a plug-in's _exit, which no atexit sees,
// lands here. Outside a guarded plug-in call they end the process as the C
// library's do.
extern "C" void _exit(int status)
{
    char call[1200];
    if (guarding && call_watch_describe(call, sizeof call)) {
        // Perhaps from a plug-in's own signal handler: no stdio here.
        char line[1500] = "arena: the process was ended (_exit ", digits[16], *d = digits + sizeof digits;
        *--d = '\0';
        unsigned v = status < 0 ? 0u - static_cast<unsigned>(status) : static_cast<unsigned>(status);
        do *--d = static_cast<char>('0' + v % 10);
        while (v /= 10);
        if (status < 0) *--d = '-';
        append(line, sizeof line, d);
        append(line, sizeof line, ") by a plug-in during ");
        append(line, sizeof line, call);
        append(line, sizeof line, "; the battle did not finish\n");
        say(line);
        remove_temporary();
        status = kEndedByPlugin;
    }
    end_process(status);
}

extern "C" void _Exit(int status) noexcept { _exit(status); }
