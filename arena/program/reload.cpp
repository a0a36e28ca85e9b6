// reload.cpp - replacing plug-ins in a running battle.
//
// A replaced file cannot be opened under its own path: the system loader
// would hand back the library it already has. So the new file is copied to a
// fresh name in a private folder and opened from there, with the working
// directory still the plug-in folder (its textures are read from there).
// Once the watch starts, every plug-in runs from such a copy, so a file may
// be replaced in any way, even overwritten in place. A copy is removed as
// soon as its load has succeeded or failed (the mapping stays valid), so an
// arena that dies leaves at most the empty folder behind.
// The file's headers and size are checked before anything is copied: a file
// cut short (one still being written) or far too large is refused without a
// copy, and tried again once it changes and settles again.
// Only when the new library loaded and has every export does it take the old
// one's place; the old one is closed after that. A refused file leaves the
// old library playing.
//
// The plug-ins never delete their texture objects. The arena stands in for
// glGenTextures (gl_null.h), which tells the reload which library's code
// asked for each name; once a library is closed, the names it made are
// deleted.
#include "reload.h"

#include "battle.h"        // battle_replace_plugin, the plug-in files
#include "call_watch.h"    // the load or close running, if it ends the process
#include "ending.h"        // the copy removed by a crash or a hang in its load too
#include "gl_null.h"       // told of every texture name a plug-in makes
#include "host_text.h"     // grouped_thousands: sizes in the reasons
#include "plugin_loader.h" // plugin_check_file, plugin_open, plugin_close

#include <GL/gl.h>       // glGenTextures, glDeleteTextures
#include <dlfcn.h>       // dladdr: whose code made a texture
#include <sys/inotify.h> // the watch on the plug-in folder
#include <unistd.h>      // read, close

#include <cerrno>     // why a watch failed
#include <cstdio>     // the reload lines on standard output
#include <cstdlib>    // mkdtemp
#include <cstring>    // strerror
#include <filesystem> // copies and their folder
#include <thread>     // sleep_until: the headless pace
#include <vector>     // texture names by library

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int kNone = -2;                // a file that is no plug-in of the battle
static constexpr int kShip = -1;                // battle_plugin_file(-1)
static constexpr int kPlugins = 1 + SLOT_COUNT; // the ship and the weapons
// A file counts as replaced once nothing has written it for this long: a
// copy or a link in progress is not loaded half-written.
static constexpr auto kSettle = std::chrono::milliseconds(150);
static constexpr int kNoticeFrames = 180;
// A plug-in is well under this; a larger file is refused before it is
// copied (a sparse file of gigabytes would fill the temporary folder).
static constexpr uintmax_t kLargestPlugin = uintmax_t(64) << 20;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
struct Watched {
    std::string folder, file; // the file a host replaces
    std::string name;         // on the HUD: "Tormak"
    bool from_copy = false;   // the current library was opened from a copy
    bool pending = false;
    Clock::time_point changed;
};
static Watched plugins[kPlugins]; // index which + 1

struct MadeTexture {
    const void *library; // base address of the library whose code made it
    GLuint name;
};
static std::vector<MadeTexture> made_textures;

static int watch_fd = -1;
static std::vector<int> watch_descriptors;
static std::string copies_folder;
static unsigned copy_serial = 0;
static std::string notice;
static int notice_until = 0;
static int reloads = 0, refused = 0, textures_deleted = 0;

//----------------------------------------------------------------------------
// Texture names by library
//----------------------------------------------------------------------------
// Notes which library's code asked for each texture name (gl_null.h):
// told of every name from the start, the first load's included.
static void note_textures(GLsizei n, const GLuint *names, const void *caller)
{
    Dl_info info{};
    if (!dladdr(caller, &info) || !info.dli_fbase) return;
    for (GLsizei i = 0; i < n; ++i) made_textures.push_back({info.dli_fbase, names[i]});
}
[[maybe_unused]] static const bool noting_textures = (gl_null_note_textures(note_textures), true);

// Base address of an open library, from one of its exports.
static const void *library_base(const PluginLib &lib)
{
    Dl_info info{};
    void *sym = plugin_bind(&lib, "rs_inv_lib");
    return sym && dladdr(sym, &info) ? info.dli_fbase : nullptr;
}

// Deletes the noted names for which `gone` holds: their library is closed,
// nothing can use them any more.
template <typename Gone> static void delete_textures(Gone gone)
{
    std::vector<GLuint> names;
    std::erase_if(made_textures, [&](const MadeTexture &t) {
        if (!gone(t)) return false;
        names.push_back(t.name);
        return true;
    });
    if (names.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    textures_deleted += static_cast<int>(names.size());
}

// Closes a library, then deletes the texture names its code made; `step`
// says which it is, should its clean-up end the process.
static void close_library(PluginLib &lib, const std::string &step)
{
    const void *base = library_base(lib);
    call_watch_step(step);
    plugin_close(&lib);
    call_watch_step("");
    if (base) delete_textures([base](const MadeTexture &t) { return t.library == base; });
}

//----------------------------------------------------------------------------
// Reasons
//----------------------------------------------------------------------------


// The loader's message with every mention of the copy it was given named as
// the file the person replaced.
static std::string named_as(std::string message, const std::string &copy, const std::string &file)
{
    for (size_t at = message.find(copy); at != std::string::npos; at = message.find(copy, at + file.size()))
        message.replace(at, copy.size(), file);
    return message;
}

// The reason in a message "<path>: <reason>" of the loader.
static std::string reason_of(const std::string &message, const std::string &path)
{
    const std::string head = path + ": ";
    return message.rfind(head, 0) == 0 ? message.substr(head.size()) : message;
}

//----------------------------------------------------------------------------
// Loading a replacement
//----------------------------------------------------------------------------
static void set_notice(int frame, const std::string &text)
{
    notice = text;
    notice_until = frame + kNoticeFrames;
    std::printf("arena: frame %d: %s\n", frame, text.c_str());
    std::fflush(stdout);
}

// Opens the copy `copy` of `file` as plug-in `which` and, if it loads and
// binds, puts it in place of the current one. False with the reason, which
// names `file`.
static bool replace(int which, const std::string &copy, const std::string &file, std::string &error)
{
    Watched &w = plugins[which + 1];
    PluginLib lib{};
    const size_t before = made_textures.size();
    call_watch_step("loading " + file);
    const int status = plugin_open(copy.c_str(), &lib);
    call_watch_step("");
    if (status != PLUGIN_LOADED) {
        // The loader closed it: what its start-up made before it stopped is
        // what was noted during the open.
        size_t index = 0;
        delete_textures([&](const MadeTexture &) { return index++ >= before; });
        error = status > 0                  ? "its start-up stopped with runtime error " + std::to_string(status)
                : status == PLUGIN_BAD_FILE ? reason_of(plugin_loader_message(), copy)
                                            : named_as(plugin_loader_message(), copy, file);
        return false;
    }
    if (!battle_replace_plugin(which, lib, w.name, error)) {
        close_library(lib, "closing the refused " + file);
        return false;
    }
    close_library(lib, "closing the old " + w.name); // now the old library
    return true;
}

// Whether the file at `path` may be copied and loaded: its headers, and a
// size no plug-in comes near. False with the reason, `incomplete` when the
// file ends early (still being written, or cut short).
static bool worth_copying(const std::string &path, std::string &error, bool &incomplete)
{
    incomplete = false;
    if (plugin_check_file(path.c_str()) != PLUGIN_LOADED) {
        error = reason_of(plugin_loader_message(), path);
        incomplete = error.rfind("truncated", 0) == 0;
        return false;
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return error = "cannot read it: " + ec.message(), false;
    if (size > kLargestPlugin)
        return error = grouped_thousands(size) + " bytes, more than the " + grouped_thousands(kLargestPlugin >> 20) +
                       " MB a plug-in may have",
               false;
    return true;
}

// Copies the file of plug-in `which` to a fresh name and loads the copy in
// place of the current library; the copy is removed once the load is done.
// False with the reason; `incomplete` when the file was cut short.
static bool load_copy(int which, std::string &error, bool &incomplete)
{
    Watched &w = plugins[which + 1];
    const std::string file = w.folder + "/" + w.file;
    if (!worth_copying(file, error, incomplete)) return false;
    std::error_code ec;
    if (copies_folder.empty()) {
        // In the temporary folder ($TMPDIR, else /tmp).
        fs::path tmp = fs::temp_directory_path(ec);
        if (ec) tmp = "/tmp";
        std::string folder = (tmp / "arena-reload-XXXXXX").string();
        if (!mkdtemp(folder.data())) return error = "cannot make a folder for the copies in " + tmp.string(), false;
        copies_folder = folder;
    }
    const std::string copy = copies_folder + "/" + std::to_string(++copy_serial) + "-" + w.file;
    ending_temporary(copy.c_str(), copies_folder.c_str());
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(copy, ec);
        return error = "cannot copy it: " + ec.message(), false;
    }
    const bool replaced = replace(which, copy, file, error);
    fs::remove(copy, ec);
    ending_temporary(nullptr, copies_folder.c_str());
    if (!replaced) {
        // The copy may have been taken while the file was still written.
        incomplete = error.rfind("truncated", 0) == 0;
        return false;
    }
    w.from_copy = true;
    return true;
}

// A replaced file, between two frames.
static void reload_one(int which, int frame)
{
    Watched &w = plugins[which + 1];
    std::string error;
    bool incomplete = false;
    if (load_copy(which, error, incomplete)) {
        ++reloads;
        set_notice(frame, w.name + " reloaded");
    } else {
        ++refused;
        set_notice(frame, w.file + " refused: " + error + "; the old " + w.name + " keeps playing" +
                              (incomplete ? " (a file still being written is tried again once it settles)" : ""));
    }
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
static void describe(int which, const std::string &folder, const std::string &file)
{
    Watched &w = plugins[which + 1];
    w.folder = folder;
    w.file = file;
    w.name = fs::path(file).stem().string();
}

bool reload_extra_weapon(const std::string &path, int slot, std::string &error)
{
    const fs::path p = fs::absolute(path);
    describe(slot, p.parent_path().string(), p.filename().string());
    bool incomplete = false;
    if (load_copy(slot, error, incomplete)) return true;
    error = p.string() + " cannot take " + battle_plugin_file(slot) + "'s place: " + error;
    return false;
}

bool reload_watch(const std::string &plugin_folder, std::string &error)
{
    // From now on every library runs from a copy: a file overwritten in
    // place would otherwise change the code of the library mapped from it.
    for (int which = kShip; which < SLOT_COUNT; ++which) {
        if (plugins[which + 1].from_copy) continue; // the extra weapon runs from a copy already
        describe(which, plugin_folder, battle_plugin_file(which));
        bool incomplete = false;
        if (!load_copy(which, error, incomplete)) return error = plugins[which + 1].file + ": " + error, false;
    }
    watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd < 0) return error = std::string("no inotify: ") + std::strerror(errno), false;
    // One watch per folder; a replaced file is written (each write counts,
    // so a slow writer's pause is not taken for the end), closed after
    // writing, or moved in over the old one.
    for (const Watched &w : plugins) {
        const int wd = inotify_add_watch(watch_fd, w.folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
        if (wd < 0) return error = "cannot watch " + w.folder + ": " + std::strerror(errno), false;
        watch_descriptors.push_back(wd); // the same folder gives the same descriptor again
    }
    std::printf("arena: watching %s for replaced plug-ins (each loaded from a copy in %s)\n", plugin_folder.c_str(),
                copies_folder.c_str());
    return true;
}

// The plug-in a changed file in watched folder `wd` is, or kNone.
static int plugin_of(int wd, const char *file)
{
    for (int which = kShip; which < SLOT_COUNT; ++which)
        if (watch_descriptors[static_cast<size_t>(which - kShip)] == wd && plugins[which + 1].file == file)
            return which;
    return kNone;
}

std::string reload_between_frames(int frame)
{
    if (watch_fd >= 0) {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = read(watch_fd, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + got;) {
                const inotify_event *e = reinterpret_cast<const inotify_event *>(p);
                const int which = e->len ? plugin_of(e->wd, e->name) : kNone;
                if (which != kNone) {
                    plugins[which + 1].pending = true;
                    plugins[which + 1].changed = Clock::now();
                }
                p += sizeof(inotify_event) + e->len;
            }
        }
        for (int which = kShip; which < SLOT_COUNT; ++which) {
            Watched &w = plugins[which + 1];
            if (!w.pending || Clock::now() - w.changed < kSettle) continue;
            w.pending = false;
            reload_one(which, frame);
        }
    }
    if (frame >= notice_until) notice.clear();
    return notice;
}

void reload_pace(Clock::time_point frame_start, int frame_ms)
{
    std::this_thread::sleep_until(frame_start + std::chrono::milliseconds(frame_ms));
}

void reload_stop()
{
    if (watch_fd >= 0) {
        close(watch_fd);
        watch_fd = -1;
        std::printf("arena: %d reloads, %d refused, %d texture names of closed libraries deleted\n", reloads, refused,
                    textures_deleted);
    }
    std::error_code ec;
    if (!copies_folder.empty()) fs::remove_all(copies_folder, ec);
    copies_folder.clear();
    ending_temporary(nullptr, nullptr);
}
