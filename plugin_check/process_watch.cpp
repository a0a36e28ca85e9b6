// process_watch.cpp - the host's process state around every call, read,
// compared and put back.
#include "process_watch.h"

#include "child_watch.h" // the crash report's handler, the children ended
#include "fp_control.h"  // the FP control words

#include <dirent.h>   // /proc/self/task: the threads
#include <fcntl.h>    // the working directory held open, descriptor flags
#include <signal.h>   // the handlers and the mask
#include <sys/stat.h> // a descriptor's file
#include <sys/wait.h> // waitpid: a process started
#include <unistd.h>   // fchdir, dup2

#include <cerrno>  // ECHILD
#include <cstdint> // the control words
#include <cstdio>  // snprintf of the texts
#include <cstring> // strsignal

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int kStdFds = 3;
static constexpr int kSpareFd = 200; // the copies of the standard descriptors sit from here
// The x87 control word a load sets (its reserved bit 6 reads as set).
static constexpr uint16_t kLoadControlWord = 0x133F;
// Bits 6, 7 and 13 to 15 are left out of the comparison, so a word read back as 0x137F still
// matches: 0x137F & 0x1F3F = 0x133F.
static constexpr uint16_t kX87Bits = 0x1F3F;

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
struct State {
    // The descriptor lets fchdir return to the directory itself, even if its path has since been
    // renamed.
    int cwd = -1; // the working directory, held open
    dev_t cwd_dev = 0;
    ino_t cwd_ino = 0;
    uint16_t x87 = 0;
    uint32_t mxcsr = 0;
    struct sigaction actions[NSIG] = {};
    sigset_t mask{};
    // Only st_dev and st_ino are compared later; size and times change with ordinary output.
    struct stat fds[kStdFds] = {};
    bool fd_open[kStdFds] = {};
    int spare[kStdFds] = {-1, -1, -1}; // copies, to put a closed one back
    int threads = 0;
};

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static State base;

//----------------------------------------------------------------------------
// Reading the state
//----------------------------------------------------------------------------

// Signals whose handler a call may not change (SIGKILL and SIGSTOP have none).
static bool watched_signal(int sig) { return sig != SIGKILL && sig != SIGSTOP && sig < SIGRTMIN; }

// Each thread has one numeric entry in the directory; skipping names that start with a dot drops
// "." and "..". A result of 0 means the directory could not be opened, since a running process has
// at least one thread.
static int thread_count()
{
    DIR *d = opendir("/proc/self/task");
    if (!d) return 0;
    int n = 0;
    while (const dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// On Linux sa_handler and sa_sigaction share storage, so one address comparison covers both forms
// and SA_SIGINFO tells them apart. A difference only in sa_mask or the other flags does not count
// as a change.
static bool same_handler(const struct sigaction &a, const struct sigaction &b)
{
    return a.sa_handler == b.sa_handler && (a.sa_flags & SA_SIGINFO) == (b.sa_flags & SA_SIGINFO);
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void process_watch_baseline()
{
    // A repeated baseline releases the directory held by the previous one.
    if (base.cwd >= 0) close(base.cwd);
    base.cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (base.cwd >= 0 && fstat(base.cwd, &st) == 0) base.cwd_dev = st.st_dev, base.cwd_ino = st.st_ino;
    base.x87 = fp_x87_word();
    base.mxcsr = fp_sse_word();
    for (int sig = 1; sig < NSIG; ++sig)
        if (watched_signal(sig)) sigaction(sig, nullptr, &base.actions[sig]);
    sigprocmask(SIG_SETMASK, nullptr, &base.mask);
    for (int fd = 0; fd < kStdFds; ++fd) {
        base.fd_open[fd] = fstat(fd, &base.fds[fd]) == 0;
        // Takes the lowest free descriptor from 200 up, away from the low numbers that a plugin's
        // own opens receive. A slot already filled is kept, so repeated baselines do not pile up
        // copies.
        if (base.spare[fd] < 0 && base.fd_open[fd]) base.spare[fd] = fcntl(fd, F_DUPFD_CLOEXEC, kSpareFd);
    }
    base.threads = thread_count();
}

// Needs process_watch_baseline first. Each difference is reported and then put back at once, so
// the next check starts from the baseline again and does not blame a later call for this one.
std::vector<std::string> process_watch_check(const std::string &site, bool loading)
{
    std::vector<std::string> faults;
    char text[512];
    auto add = [&](const char *what) {
        std::snprintf(text, sizeof text, "%s: %s", site.c_str(), what);
        faults.emplace_back(text);
        child_fault(text);
    };
    // A process started: ended now (those it started go to the parent).
    int status = 0;
    // Only -1 with ECHILD means there are no children. 0 (a child still running) and a process id
    // (one that has ended) both count as a started process, and WNOHANG keeps the check from
    // waiting for it.
    if (waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD) {
        add("started a process (fork): a host's process is its own; the checker ended it");
        child_end_children();
    }
    static const char *const fd_names[kStdFds] = {"standard input", "standard output", "standard error"};
    for (int fd = 0; fd < kStdFds; ++fd) {
        // A descriptor that was closed at the baseline is not watched, so a call may open it.
        if (!base.fd_open[fd]) continue;
        struct stat st {};
        const bool open_now = fstat(fd, &st) == 0;
        if (open_now && st.st_dev == base.fds[fd].st_dev && st.st_ino == base.fds[fd].st_ino) continue;
        char what[160];
        std::snprintf(what, sizeof what, "%s descriptor %d (%s)", open_now ? "replaced" : "closed", fd, fd_names[fd]);
        add(what);
        // dup2 closes whatever now holds the number, and the restored descriptor does not inherit
        // the copy's close-on-exec flag.
        if (base.spare[fd] >= 0) dup2(base.spare[fd], fd);
    }
    struct stat cwd {};
    if (stat(".", &cwd) != 0 || cwd.st_dev != base.cwd_dev || cwd.st_ino != base.cwd_ino) {
        add("changed the working directory (a host loads its files from it)");
        if (base.cwd >= 0 && fchdir(base.cwd) != 0) add("the working directory cannot be put back");
    }
    // The accepted word is stored unmasked because the branch below compares all 16 bits: after a
    // load leaves 0x137F, an export that also leaves 0x137F passes. Outside a load, even this word
    // is a fault unless it is already the baseline.
    if (const uint16_t cw = fp_x87_word(); loading && (cw & kX87Bits) == kLoadControlWord) {
        base.x87 = cw;
    } else if (cw != base.x87) {
        char what[128];
        std::snprintf(what, sizeof what,
                      "changed the x87 control word (0x%04X -> 0x%04X): the host's arithmetic changes", base.x87, cw);
        add(what);
        fp_set_x87_word(base.x87);
    }
    if (const uint32_t m = fp_sse_word(); (m & FP_MXCSR_CONTROL) != (base.mxcsr & FP_MXCSR_CONTROL)) {
        char what[128];
        std::snprintf(what, sizeof what, "changed MXCSR (0x%04X -> 0x%04X): the host's arithmetic changes",
                      unsigned(base.mxcsr & FP_MXCSR_CONTROL), unsigned(m & FP_MXCSR_CONTROL));
        add(what);
        // Only the control bits come from the baseline; the rest stay as the call left them.
        fp_set_sse_word((m & ~FP_MXCSR_CONTROL) | (base.mxcsr & FP_MXCSR_CONTROL));
    }
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!watched_signal(sig)) continue;
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        if (same_handler(now, base.actions[sig])) continue;
        char what[160];
        // Recognised only if the crash handler was already installed when the baseline was taken.
        const bool crash_report = reinterpret_cast<void *>(base.actions[sig].sa_sigaction) == child_crash_handler();
        std::snprintf(what, sizeof what, "installed its own handler of signal %d (%s)%s", sig, strsignal(sig),
                      crash_report ? ", over the host's crash report" : "");
        add(what);
        // Puts back the whole saved action, including the flags and mask that same_handler
        // ignores.
        sigaction(sig, &base.actions[sig], nullptr);
    }
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        // One differing signal is enough: the whole mask is restored and the loop ends, giving one
        // text however many signals changed.
        if (!watched_signal(sig) || sigismember(&mask, sig) == sigismember(&base.mask, sig)) continue;
        add("changed the signal mask of the host's thread");
        sigprocmask(SIG_SETMASK, &base.mask, nullptr);
        break;
    }
    return faults;
}

// Compares counts, not identities: with a baseline of 1, a count of 3 reports "2 threads", while 1
// or fewer gives "". Unlike the other changes, nothing is put back here.
std::string process_watch_thread_left(const std::string &site)
{
    const int now = thread_count();
    if (now <= base.threads) return "";
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s: left %d thread%s of its own running after the call returned: the host's records and state "
                  "would change under it between calls",
                  site.c_str(), now - base.threads, now - base.threads == 1 ? "" : "s");
    child_fault(text);
    return text;
}
