// Fatal runtime errors end to end, through the loader: a start-up whose
// texture cannot be read fails the load with the error's number and its
// text on standard error; a failed plug-in's exports do nothing; memory
// running out inside an export ends the host with exit code 203.
#include "gl_recorder.h"
#include "probe_host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h> // AT_EACCESS
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>

#ifndef KIT_PROBE_GROW_PATH
#error "KIT_PROBE_GROW_PATH must name the helper that runs out of memory"
#endif

// Drives the probe library into start-up and run-time errors and judges each by a number and by
// the line printed on standard error. The load happens while a KitProbe is built or inside dlopen,
// so standard error is captured around that step. The address cut from the captured line goes
// through addr2line to the source text, which shows where the error was raised. The tests within
// this process cover failures that leave the host running; running out of memory ends the process,
// so that test spawns a helper and reads its standard error through a pipe.
extern char **environ;

namespace {

// "Error: Runtime error" with the number right-aligned to the 17th
// character of the text, " at " and eight upper-case hex digits.
const std::regex kErrorLine("Error: Runtime error( {3}\\d| {2}\\d\\d| \\d{3}) at ([0-9A-F]{8})\n");

// The address of the error line `text` holds, or "" when none.
std::string error_address(const std::string &text, int code)
{
    // An error line with another number also gives "", so one comparison with "" checks both form
    // and number. The search accepts text around the line, and stoi skips the padding: "   2"
    // reads as 2.
    std::smatch m;
    if (!std::regex_search(text, m, kErrorLine) || std::stoi(m[1].str()) != code) return "";
    return m[2].str();
}

// The line of source that `addr2line` names for `address` in `library`, as
// "<file name>: <text of the line>"; "" when it cannot say.
std::string source_at(const std::string &library, const std::string &address)
{
    // The address goes to addr2line as printed, so it must be relative to the library file and not
    // to where the process mapped it.
    const std::string command = "addr2line -e " + library + " 0x" + address + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char out[1024] = {};
    const bool got = std::fgets(out, sizeof out, pipe) != nullptr;
    pclose(pipe);
    if (!got) return "";
    std::string where(out);
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos) return "";
    const std::string file = where.substr(0, colon);
    const int line = std::atoi(where.c_str() + colon + 1);
    std::ifstream source(file);
    std::string text;
    for (int i = 0; i < line && std::getline(source, text); ++i) {
    }
    if (line <= 0 || !source) return "";
    return std::filesystem::path(file).filename().string() + ": " + text;
}

// True when the rest of the test may rely on an ordinary user's file
// permissions; KitProbe must be readable by that user.
bool can_run_unprivileged(const Unprivileged &as_user)
{
    // AT_EACCESS asks with the effective user and group, the ones that count when a file is
    // opened; without it the real ones would be asked.
    return as_user.ok() && faccessat(AT_FDCWD, KIT_PROBE_PATH, R_OK, AT_EACCESS) == 0;
}

} // namespace

TEST(StartupFailure, UnreadableTexturesFailTheLoad)
{
    TempDir dir;
    const std::string not_a_folder = dir.write("plain", {1});
    struct Case {
        const char *what;
        std::string path;
        int code;
        bool as_user; // needs an ordinary user's permissions
    };
    // On Linux 2, 20 and 13 are ENOENT, ENOTDIR and EACCES, so these cases expect the system's own
    // error number. Both files that exist but are too short for a TGA header expect 100.
    const Case cases[] = {
        {"missing file", dir.file("missing.tga"), 2, false},
        {"missing folder", dir.file("none/zarvik.tga"), 2, false},
        {"path through a file", not_a_folder + "/zarvik.tga", 20, false},
        {"17-byte file", dir.write("short.tga", std::vector<uint8_t>(17, 0)), 100, false},
        {"empty file", dir.write("empty.tga", {}), 100, false},
        {"file the user may not read", dir.write("locked.tga", tga_file(distinct_image(2, 2, 3)), 0), 13, true},
    };
    for (const Case &c : cases) {
        // Filled only when the case asks for it, since && stops before emplace otherwise. It is
        // declared in the loop body so that it outlives the load below and ends with the case.
        std::optional<Unprivileged> as_user;
        if (c.as_user && !can_run_unprivileged(as_user.emplace())) {
            std::printf("[  SKIPPED ] %s: needs an ordinary user\n", c.what);
            continue;
        }
        std::string text;
        {
            // Declared outside the lambda so the probe can still be examined after the capture has
            // ended; the block then destroys it before the text is judged.
            std::unique_ptr<KitProbe> probe;
            text = capture_stderr([&] { probe = std::make_unique<KitProbe>(c.path); });
            EXPECT_EQ(probe->status, c.code) << c.what << ": " << plugin_loader_message();
            EXPECT_FALSE(probe->loaded()) << c.what;
            EXPECT_EQ(probe->add, nullptr) << c.what << ": an export of a failed load was bound";
        }
        // regex_match must cover the whole text, so anything printed besides the one error line
        // fails here; error_address then checks the number.
        EXPECT_TRUE(std::regex_match(text, kErrorLine)) << c.what << ": standard error was \"" << text << "\"";
        EXPECT_NE(error_address(text, c.code), "") << c.what << ": " << text;
    }
    // The literal text, once, for the common case.
    const std::string text = capture_stderr([&] { KitProbe probe(cases[0].path); });
    // The 28 characters stop just before the address, which may differ between builds.
    EXPECT_EQ(text.substr(0, 28), "Error: Runtime error   2 at ");
}

TEST(StartupFailure, ReadableTexturesLoad)
{
    TempDir dir;
    const auto file = tga_file(distinct_image(4, 2, 3));
    struct Case {
        const char *what;
        std::string path;
        bool as_user;
    };
    const Case cases[] = {
        {"ordinary file", dir.write("zarvik.tga", file), false},
        {"read-only file", dir.write("readonly.tga", file, 0444), true},
    };
    for (const Case &c : cases) {
        std::optional<Unprivileged> as_user;
        if (c.as_user && !can_run_unprivileged(as_user.emplace())) {
            std::printf("[  SKIPPED ] %s: needs an ordinary user\n", c.what);
            continue;
        }
        std::unique_ptr<KitProbe> probe;
        const std::string text = capture_stderr([&] { probe = std::make_unique<KitProbe>(c.path); });
        EXPECT_EQ(probe->status, PLUGIN_LOADED) << c.what << ": " << plugin_loader_message();
        // Stops the test here, because the lines below call through a pointer that a failed load
        // leaves unbound.
        ASSERT_TRUE(probe->loaded()) << c.what;
        EXPECT_EQ(text, "") << c.what;
        ASSERT_NE(probe->startup_texture, nullptr);
        // Starts as zeros, so the texture name and the 4 by 2 size checked below must have been
        // written by the call.
        ProbeTexture texture{};
        probe->startup_texture(&texture);
        EXPECT_NE(texture.tex_id, 0u) << c.what;
        EXPECT_EQ(texture.width, 4) << c.what;
        EXPECT_EQ(texture.height, 2) << c.what;
    }
}

TEST(StartupFailure, AddressNamesTheLineThatRaisedTheError)
{
    TempDir dir;
    struct Case {
        std::string path;
        int code;
    };
    // Two different failures, so that the final comparison can tell an address that follows the
    // raising line from one that is the same for each error.
    const Case cases[] = {{dir.file("missing.tga"), 2}, {dir.write("short.tga", {0, 0, 2}), 100}};
    std::string previous;
    for (const Case &c : cases) {
        const std::string text = capture_stderr([&] { KitProbe probe(c.path); });
        const std::string address = error_address(text, c.code);
        ASSERT_NE(address, "") << text;
        const std::string source = source_at(KIT_PROBE_PATH, address);
        if (source.empty()) GTEST_SKIP() << "addr2line cannot name the line of " << address;
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the file name.
        EXPECT_EQ(source.rfind("TextureGL.cpp: ", 0), 0u) << source;
        EXPECT_NE(source.find("rt_fatal("), std::string::npos) << source;
        EXPECT_NE(source, previous) << "both errors name one line";
        previous = source;
    }
}

TEST(StartupFailure, ExportsOfAFailedStartUpReturnAtOnce)
{
    // A host that bypasses the loader still gets the library; every export
    // must then do nothing, not even end the process on a missing file.
    TempDir dir;
    // The variable has to be in place before dlopen, which runs the library's start-up, and is
    // removed afterwards so that later tests in this process don't inherit it.
    setenv(KIT_PROBE_TEXTURE_ENV, dir.file("missing.tga").c_str(), 1);
    void *handle = nullptr;
    capture_stderr([&] { handle = dlopen(KIT_PROBE_PATH, RTLD_NOW | RTLD_LOCAL); });
    unsetenv(KIT_PROBE_TEXTURE_ENV);
    ASSERT_NE(handle, nullptr) << dlerror();
    // Uses EXPECT because a fatal assertion returns without a value, which a lambda returning a
    // pointer can't do.
    auto sym = [&](const char *name) {
        void *s = dlsym(handle, name);
        EXPECT_NE(s, nullptr) << name;
        return s;
    };
    EXPECT_EQ(probe_bind<plugin_startup_status_fn>(sym(PLUGIN_STARTUP_STATUS))(), 2);

    const float colour[4] = {1, 1, 1, 1};
    ProbeParticle particle;
    ProbeArrays arrays;
    ProbeTexture texture, first;
    // A known byte in each result record, padding included, lets the loop at the end notice a
    // write anywhere in it.
    std::memset(&particle, 0x5A, sizeof particle);
    std::memset(&arrays, 0x5A, sizeof arrays);
    std::memset(&texture, 0x5A, sizeof texture);
    std::memset(&first, 0x5A, sizeof first);
    const std::string missing = dir.file("missing.tga");
    glrec::start();
    probe_bind<probe_particle_add_fn>(sym("probe_particle_add"))(colour, colour, 0, 0, 1, 1, 2, 1);
    probe_bind<probe_particle_update_fn>(sym("probe_particle_update"))();
    probe_bind<probe_particle_draw_fn>(sym("probe_particle_draw"))();
    const int64_t count = probe_bind<probe_particle_count_fn>(sym("probe_particle_count"))();
    probe_bind<probe_particle_get_fn>(sym("probe_particle_get"))(0, &particle);
    probe_bind<probe_particle_arrays_fn>(sym("probe_particle_arrays"))(&arrays);
    probe_bind<probe_texture_load_fn>(sym("probe_texture_load"))(missing.c_str(), 9728, 9987, &texture);
    probe_bind<probe_startup_texture_fn>(sym("probe_startup_texture"))(&first);
    const auto calls = glrec::stop();
    EXPECT_TRUE(calls.empty()) << glrec::describe(calls);
    EXPECT_EQ(count, 0);
    const uint8_t *bytes[] = {reinterpret_cast<uint8_t *>(&particle), reinterpret_cast<uint8_t *>(&arrays),
                              reinterpret_cast<uint8_t *>(&texture), reinterpret_cast<uint8_t *>(&first)};
    const size_t sizes[] = {sizeof particle, sizeof arrays, sizeof texture, sizeof first};
    for (int k = 0; k < 4; ++k)
        for (size_t i = 0; i < sizes[k]; ++i) ASSERT_EQ(bytes[k][i], 0x5A) << "result " << k << " was written";
    // Must follow the last call through sym, whose pointers die with the library. The final check
    // then shows that nothing else keeps it mapped.
    dlclose(handle);
    fpu_restore_default();
    EXPECT_FALSE(library_is_mapped(KIT_PROBE_PATH));
}

TEST(FatalError, MemoryRunningOutInAnExportEndsTheHostWith203)
{
    // A separate host process with a capped address space; a sanitizer's
    // allocator must then report no memory instead of aborting.
    std::vector<std::string> env;
    // An existing ASAN_OPTIONS entry is extended, not replaced, so the options it already holds
    // still reach the helper. The edits are made on copies, leaving this process's environment as
    // it was.
    bool asan_set = false;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            entry += ":allocator_may_return_null=1";
            asan_set = true;
        }
        env.push_back(entry);
    }
    if (!asan_set) env.push_back("ASAN_OPTIONS=allocator_may_return_null=1");
    // The pointers are taken once env is complete, since a later push_back could move the strings.
    // posix_spawn needs the closing null to find the end of the list.
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string helper = KIT_PROBE_GROW_PATH, library = KIT_PROBE_PATH;
    char *argv[] = {helper.data(), library.data(), nullptr};

    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's standard error becomes the pipe's write end, and its copy of the read end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end before reading, or read would never report the end
    // of the pipe and the loop would hang.
    close(err_pipe[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(err_pipe[0]);
    // Waiting comes after the pipe is drained: a helper blocked on a full pipe could never exit.
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    // The exit code means something only after a normal exit, so death by a signal is reported
    // separately.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; standard error: " << text;
    EXPECT_EQ(WEXITSTATUS(status), 203) << text;
    const std::string address = error_address(text, 203);
    ASSERT_NE(address, "") << "standard error: " << text;
    const std::string source = source_at(KIT_PROBE_PATH, address);
    // Without a usable addr2line the source check is left out, while the exit code and the error
    // line have still been tested.
    if (!source.empty()) {
        EXPECT_EQ(source.rfind("rt_array.cpp: ", 0), 0u) << source;
        EXPECT_NE(source.find("rt_fatal(203)"), std::string::npos) << source;
    }
}
