// child_watch.cpp - the child that runs the checks, the parent that watches
// it, and the page they share.
#include "child_watch.h"

#include <dlfcn.h>     // dladdr1: the function a crash is in
#include <link.h>      // ElfW(Sym): its size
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
#include <cstring> // strncpy
#include <thread>  // sleep_for between looks at the child

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr auto kLookEvery = std::chrono::milliseconds(5);
static constexpr size_t kCrashStack = size_t{64} * 1024; // a crash by stack overflow needs its own

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// The page the child writes and the parent reads.
struct Shared {
    char step[256];
    unsigned steps; // how many steps the child has begun
    int verdict;    // 1 once its verdict is out
    char crash[768];
};

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static Shared *shared = nullptr;
static AddressNamer address_namer = nullptr;

//----------------------------------------------------------------------------
// In the child
//----------------------------------------------------------------------------
void child_note(const char *step)
{
    if (!shared) return;
    std::snprintf(shared->step, sizeof shared->step, "%s", step);
    __atomic_add_fetch(&shared->steps, 1, __ATOMIC_RELEASE);
}

void child_verdict_given()
{
    if (shared) shared->verdict = 1;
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

//----------------------------------------------------------------------------
// In the parent
//----------------------------------------------------------------------------

// Waits for the child, ending it when one step outlives the bound.
static ChildEnd watch(pid_t child, double timeout_s)
{
    using Clock = std::chrono::steady_clock;
    const auto bound = std::chrono::duration<double>(timeout_s);
    ChildEnd end;
    unsigned seen = __atomic_load_n(&shared->steps, __ATOMIC_ACQUIRE);
    Clock::time_point since = Clock::now();
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) break;
        if (got < 0 && errno != EINTR) return end;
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
        std::this_thread::sleep_for(kLookEvery);
    }
    end.step = shared->step;
    end.crash = shared->crash;
    end.signaled = !end.timed_out && WIFSIGNALED(status);
    end.code = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
    end.verdict = !end.timed_out && !end.signaled && shared->verdict;
    return end;
}

ChildEnd child_run(int (*checks)(), double timeout_s)
{
    void *page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    std::fflush(stdout);
    const pid_t parent = getpid();
    const pid_t child = page == MAP_FAILED ? -1 : fork();
    if (child < 0) {
        ChildEnd here;
        here.verdict = true;
        here.code = checks();
        return here;
    }
    shared = static_cast<Shared *>(page);
    if (child == 0) {
        // Killed with the checker: never left spinning in a plug-in.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        install_crash_report();
        const int verdict = checks();
        std::fflush(stdout);
        _exit(verdict);
    }
    return watch(child, timeout_s);
}
