// plugin_host.cpp - loading plug-ins and laying out ship records for tests.
#include "plugin_host.h"

#include "host_ship.h" // the spawn values

#include <unistd.h> // getcwd: the folder a failed load looked in

#include <cstddef>
#include <stdexcept> // a failed load ends the test

#ifndef PLUGIN_DIR
#error "PLUGIN_DIR must name the folder of the built plug-ins"
#endif

//----------------------------------------------------------------------------
// Loading
//----------------------------------------------------------------------------
std::string plugin_dir() { return PLUGIN_DIR; }

std::string plugin_path(const std::string &name) { return plugin_dir() + "/" + name + ".so"; }


// A test cannot go on without its plug-in: every export pointer would be
// null. The exception ends the test as a failure with this text.
static void require_loaded(const std::string &name, int status)
{
    // The load status is compared with PLUGIN_LOADED alone, so any other value, positive or
    // negative, ends in the throw below.
    if (status == PLUGIN_LOADED) return;
    char cwd[4096] = "?";
    // When getcwd fails the buffer's contents are undefined, so the placeholder is written again
    // before the message uses it.
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '?', cwd[1] = 0;
    std::string what = name + " did not load (" + plugin_loader_message() + ")";
    // Only a positive status adds the hint about textures and the working directory; other
    // failures carry just the loader's own message.
    if (status > 0)
        what += ". The plug-ins read their textures from the working directory, here " + std::string(cwd) +
                "; run the tests with ctest, or from " + plugin_dir();
    throw std::runtime_error(what);
}

LoadedPlugin::LoadedPlugin(const std::string &name) : name_(name)
{
    status_ = plugin_open(plugin_path(name).c_str(), &lib_);
    require_loaded(name, status_);
}

LoadedPlugin::~LoadedPlugin() { unload(); }

bool LoadedPlugin::unload()
{
    // With no handle there is nothing to close, and the result is true without a look at the
    // process's mappings.
    if (!lib_.handle) return true;
    plugin_close(&lib_);
    fpu_restore_default();
    return !library_is_mapped(plugin_path(name_));
}

void LoadedPlugin::reload()
{
    // EXPECT_TRUE does not stop the test: a library that stays mapped is recorded as a failure and
    // the load below still runs, whereas a failed load throws.
    EXPECT_TRUE(unload()) << name_ << " stayed mapped after dlclose: module state would carry over";
    status_ = plugin_open(plugin_path(name_).c_str(), &lib_);
    require_loaded(name_, status_);
}

void WeaponFixture::bind()
{
    if (plugin_bind_weapon(&plugin.lib(), &api) != 0)
        throw std::runtime_error(std::string("binding the weapon exports failed: ") + plugin_loader_message());
}

void WeaponFixture::reload()
{
    plugin.reload();
    // The pointers in api belong to the load that was just closed, so they must be fetched again
    // before any call.
    bind();
}

//----------------------------------------------------------------------------
// Ship records
//----------------------------------------------------------------------------
ShipBuffer::ShipBuffer(int weapon_count) : list_(static_cast<size_t>(1 + (weapon_count > 0 ? weapon_count : 0)), -7)
{
    std::memset(bytes_, kPattern, sizeof bytes_);
    // The count sits just before the element weapons() points to: for 3 the list is 3, -7, -7, -7.
    // A zero or negative count is stored as given, with no elements after it.
    list_[0] = weapon_count;
}

void ShipBuffer::make_ship(float x, float y, float angle, int32_t id)
{
    host_ship_spawned(&rec(), x, y, angle, id);
    // The record borrows list_, so this pointer is good only while the ShipBuffer lives.
    rec().weapons = weapons();
}

static bool byte_is_unused(size_t i) { return host_record_byte_unused(i) || i >= SHIPREC_USED_SIZE; }

void ShipBuffer::expect_unused_untouched() const
{
    for (size_t i = 0; i < kBytes; ++i) {
        // A stray write of kPattern's own value cannot be noticed here.
        if (byte_is_unused(i)) {
            EXPECT_EQ(bytes_[i], kPattern) << "unused byte " << i << " was written";
        }
    }
}

std::vector<uint8_t> ShipBuffer::snapshot() const { return std::vector<uint8_t>(bytes_, bytes_ + SHIPREC_USED_SIZE); }

//----------------------------------------------------------------------------
// Floating-point control word
//----------------------------------------------------------------------------
uint16_t fpu_control_word()
{
#if defined(__i386__) || defined(__x86_64__)
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
#else
    return 0;
#endif
}

void fpu_restore_default()
{
#if defined(__i386__) || defined(__x86_64__)
    // All six x87 exceptions masked, 64-bit significand, round to nearest.
    const uint16_t cw = 0x037F;
    __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}
