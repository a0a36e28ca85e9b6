// child_watch.cpp - the child that runs the checks, the parent that watches
// it, and the page they share.
#include "child_watch.h"

#include <dirent.h>    // /proc: the processes left
#include <dlfcn.h>     // dladdr1: the function a crash is in
#include <fcntl.h>     // the pipe's ends
#include <link.h>      // ElfW(Sym): its size
#include <poll.h>      // the report pipe, read as it fills
#include <signal.h>    // the crash handler, kill
#include <sys/mman.h>  // the shared page
#include <sys/prctl.h> // PR_SET_PDEATHSIG
#include <sys/wait.h>  // waitpid
#include <ucontext.h>  // the instruction and fault kind of a crash
#include <unistd.h>    // fork, getppid, _exit

#include <cerrno>  // EINTR of waitpid
#include <chrono>  // the time bound
#include <cstdint> // uintptr_t
#include <cstdio>  // snprintf, fflush
#include <cstdlib> // atoi
#include <cstring> // strncpy
#include <random>  // the end marker's key
#include <thread>  // sleep_for while processes are ended
#include <vector>  // processes by id

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int kLookEveryMs = 5;
// A line the report's rows cannot hold (their control characters are
// escaped), then a key only this run knows, then the exit status.
static constexpr char kEndMark[] = "\x1f"
                                   "end ";
static constexpr size_t kCrashStack = size_t{64} * 1024; // a crash by stack overflow needs its own

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// The page the child writes and the parent reads.
struct Shared {
    char step[256];
    unsigned steps; // how many steps the child has begun
    pid_t owner;    // the child: any other process in its code is a copy
    int finished;   // 1 once the checks have returned: what ends it now is its own exit
    char crash[768];
    char fault[512]; // the first fault of the process
};

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static Shared *shared = nullptr;
static AddressNamer address_namer = nullptr;
static unsigned long long end_key = 0; // in the end marker

//----------------------------------------------------------------------------
// In the child
//----------------------------------------------------------------------------
// A process other than the child running its code: a copy a plug-in made.
static bool is_copy() { return shared && getpid() != shared->owner; }

void child_note(const char *step)
{
    if (!shared) return;
    if (is_copy()) _exit(0);
    std::snprintf(shared->step, sizeof shared->step, "%s", step);
    __atomic_add_fetch(&shared->steps, 1, __ATOMIC_RELEASE);
}

void child_report_end(int status)
{
    if (!shared || is_copy()) return;
    std::printf("%s%llx %d\n", kEndMark, end_key, status);
    std::fflush(stdout);
}

void child_fault(const char *text)
{
    if (shared && !is_copy() && !shared->fault[0]) std::snprintf(shared->fault, sizeof shared->fault, "%s", text);
}


void child_name_addresses(AddressNamer namer) { address_namer = namer; }

// The instruction that faulted, and for a page fault whether it wrote.
static const void *fault_instruction(void *context, bool &write)
{
    const ucontext_t *uc = static_cast<const ucontext_t *>(context);
    write = false;
#if defined(__x86_64__)
    write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the saved register is the address
    return reinterpret_cast<const void *>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the saved register is the address
    return reinterpret_cast<const void *>(uc->uc_mcontext.gregs[REG_EIP]);
#else
    (void)uc;
    return nullptr;
#endif
}

// "wp_add_new+0x2c in /path/Velstra.so", or the offset in the library for
// code no exported symbol covers.
static void name_code(const void *code, char *out, size_t size)
{
    Dl_info info{};
    void *entry = nullptr;
    if (!code || !dladdr1(code, &info, &entry, RTLD_DL_SYMENT) || !info.dli_fname) {
        std::snprintf(out, size, "code at 0x%lx, in no library",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(code)));
        return;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(code);
    const ElfW(Sym) *sym = static_cast<const ElfW(Sym) *>(entry);
    const uintptr_t start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    if (info.dli_sname && sym && at >= start && at < start + sym->st_size)
        std::snprintf(out, size, "%s+0x%lx in %s", info.dli_sname, static_cast<unsigned long>(at - start),
                      info.dli_fname);
    else
        std::snprintf(out, size, "offset 0x%lx in %s (no exported function there; addr2line -f -e %s 0x%lx names it)",
                      static_cast<unsigned long>(at - reinterpret_cast<uintptr_t>(info.dli_fbase)), info.dli_fname,
                      info.dli_fname, static_cast<unsigned long>(at - reinterpret_cast<uintptr_t>(info.dli_fbase)));
}

// A crash: where, into the shared page; then the default action, so the
// parent sees the signal. Best effort: the process is lost anyway.
static void on_crash(int sig, siginfo_t *info, void *context)
{
    if (shared) {
        bool write = false;
        const void *code = fault_instruction(context, write);
        char place[256] = "", function[384] = "";
        if (address_namer && (sig == SIGSEGV || sig == SIGBUS)) address_namer(info->si_addr, place, sizeof place);
        name_code(code, function, sizeof function);
        const unsigned long address = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info->si_addr));
        if (sig == SIGSEGV || sig == SIGBUS)
            std::snprintf(shared->crash, sizeof shared->crash, "a %s at address 0x%lx%s%s%s, by %s",
                          write ? "write" : "read", address, *place ? " (" : "", place, *place ? ")" : "", function);
        else
            std::snprintf(shared->crash, sizeof shared->crash, "at %s", function);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

static void install_crash_report()
{
    static char *stack = new char[kCrashStack];
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = kCrashStack;
    sigaltstack(&alt, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
}

void *child_crash_handler() { return reinterpret_cast<void *>(on_crash); }

// The processes whose parent is `parent`, from /proc.
static std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> out;
    DIR *proc = opendir("/proc");
    if (!proc) return out;
    while (const dirent *e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char path[300], text[512];
        std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0) continue;
        text[n] = 0;
        // pid (name) state ppid: the name may hold spaces and parentheses.
        const char *after = std::strrchr(text, ')');
        int ppid = 0;
        char state = 0;
        if (after && std::sscanf(after + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            out.push_back(pid_t(std::atoi(e->d_name)));
    }
    closedir(proc);
    return out;
}

// Ends every process whose parent this one is, and those that come to it
// as their parents end (a subreaper's orphans); how many there were.
static int end_children()
{
    int ended = 0, idle = 0;
    for (;;) {
        for (const pid_t p : children_of(getpid())) kill(p, SIGKILL);
        int status = 0;
        const pid_t got = waitpid(-1, &status, WNOHANG);
        if (got > 0) {
            ++ended, idle = 0;
            continue;
        }
        if (got < 0 && errno != EINTR) break; // none left
        // One killed but not yet gone: look again in a moment.
        if (++idle > 2000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ended;
}

int child_end_children() { return end_children(); }

//----------------------------------------------------------------------------
// In the parent
//----------------------------------------------------------------------------

// The report's lines as they arrive: copied to standard output up to the
// end marker, which is kept back; what they say is noted in `end`.
struct ReportReader {
    ChildEnd &end;
    std::string pending;
    bool done = false; // the end marker came: nothing after it counts

    void line(const std::string &text)
    {
        char mark[64];
        std::snprintf(mark, sizeof mark, "%s%llx ", kEndMark, end_key);
        if (text.rfind(mark, 0) == 0) {
            end.report_ended = true;
            end.report_status = std::atoi(text.c_str() + std::strlen(mark));
            done = true;
            return;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        // A row: its check in the first 18 columns, its status after them.
        if (text.size() > 19 && text[0] != ' ') {
            end.last_check = text.substr(0, text.find("  "));
            if (text.compare(19, 4, "FAIL") == 0) end.fail_seen = true;
        }
    }

    // Reads what the pipe holds now; false at its end.
    bool take(int fd)
    {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) return errno == EINTR || errno == EAGAIN;
        if (n == 0) return false;
        for (ssize_t i = 0; i < n && !done; ++i) {
            if (buffer[i] != '\n') {
                pending += buffer[i];
                continue;
            }
            line(pending);
            pending.clear();
        }
        std::fflush(stdout);
        return true;
    }
};

// Waits for the child, ending it when one step outlives the bound, and
// copies its report meanwhile; then ends whatever processes are left and
// reads the report to its end.
static ChildEnd watch(pid_t child, int report, double timeout_s)
{
    using Clock = std::chrono::steady_clock;
    const auto bound = std::chrono::duration<double>(timeout_s);
    ChildEnd end;
    ReportReader reader{end, "", false};
    unsigned seen = __atomic_load_n(&shared->steps, __ATOMIC_ACQUIRE);
    Clock::time_point since = Clock::now();
    int status = 0;
    bool open = true;
    for (;;) {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) break;
        if (got < 0 && errno != EINTR) break;
        const unsigned steps = __atomic_load_n(&shared->steps, __ATOMIC_ACQUIRE);
        if (steps != seen) {
            seen = steps;
            since = Clock::now();
        } else if (Clock::now() - since > bound) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            end.timed_out = true;
            break;
        }
        pollfd p{report, POLLIN, 0};
        if (open && poll(&p, 1, kLookEveryMs) > 0) open = reader.take(report);
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
    }
    // What the plug-in started, and what those started, ended: nothing is
    // left to hold the pipe, which then ends.
    end.processes_left = end_children();
    int idle = 0;
    while (open && idle < 200) {
        pollfd p{report, POLLIN, 0};
        if (poll(&p, 1, kLookEveryMs) > 0)
            open = reader.take(report), idle = 0;
        else
            ++idle;
    }
    if (!reader.pending.empty() && !reader.done) reader.line(reader.pending);
    close(report);
    end.step = shared->step;
    end.crash = shared->crash;
    end.fault = shared->fault;
    end.finished = shared->finished != 0;
    end.signaled = !end.timed_out && WIFSIGNALED(status);
    end.code = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
    return end;
}

ChildEnd child_run(int (*checks)(), double timeout_s)
{
    void *page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    std::fflush(stdout);
    int pipe_ends[2] = {-1, -1};
    const bool piped = page != MAP_FAILED && pipe2(pipe_ends, O_CLOEXEC) == 0;
    const pid_t parent = getpid();
    // Orphans of the child come to the parent, which ends them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    end_key = std::random_device{}() * 0x100000000ull + std::random_device{}();
    const pid_t child = piped ? fork() : -1;
    if (child < 0) {
        ChildEnd here;
        here.report_ended = true;
        here.report_status = checks();
        return here;
    }
    shared = static_cast<Shared *>(page);
    if (child == 0) {
        // Killed with the checker: never left spinning in a plug-in.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        shared->owner = getpid();
        close(pipe_ends[0]);
        dup2(pipe_ends[1], 1);
        close(pipe_ends[1]);
        install_crash_report();
        const int verdict = checks();
        shared->finished = 1;
        child_report_end(verdict);
        _exit(verdict);
    }
    close(pipe_ends[1]);
    return watch(child, pipe_ends[0], timeout_s);
}
