// plugin_host.h - using a plug-in from a test exactly as a host does: open it
// through the project's loader, bind exports by name, call them on ship
// records laid out per the contract.
#pragma once

#include "host_process.h"  // library_is_mapped, capture_stderr
#include "plugin_loader.h" // the host-side loader
#include "shiprec.h"       // TShipRec

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Full path of a built plug-in: "<build>/plugins/<name>.so".
std::string plugin_path(const std::string &name);

// Folder of the built plug-ins and their textures.
std::string plugin_dir();

// One loaded plug-in. The constructor loads it; a failed load ends the test
// as a failure naming the plug-in and the working directory (an exception,
// so no test calls through the exports of a library that is not there). The
// destructor unloads it.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string &name);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin &) = delete;
    LoadedPlugin &operator=(const LoadedPlugin &) = delete;

    bool loaded() const { return lib_.handle != nullptr; }
    int status() const { return status_; }
    const PluginLib &lib() const { return lib_; }

    // An export by name, cast to the contract's function-pointer type.
    template <typename Fn> Fn bind(const char *export_name) const
    {
        void *sym = plugin_bind(&lib_, export_name);
        Fn fn = nullptr;
        std::memcpy(&fn, &sym, sizeof sym);
        return fn;
    }

    // Unloads and loads again, for fresh module state; the unload is checked
    // (the library must really leave the process), a failed load ends the test.
    void reload();
    // Unloads; true when the library really left the process.
    bool unload();

private:
    std::string name_;
    PluginLib lib_{};
    int status_ = 0;
};

// One loaded weapon plug-in with its seven exports bound.
struct WeaponFixture {
    LoadedPlugin plugin;
    WeaponPlugin api{};
    explicit WeaponFixture(const std::string &name) : plugin(name) { bind(); }
    // Binds the exports of the current load (a reload moves them); a missing
    // export ends the test.
    void bind();
    // A fresh load: new module state, the generator back at its load state.
    void reload();
};

// A ship record inside a larger buffer filled with a pattern, so the tests
// can check that no export writes outside the record or into the bytes the
// contract marks unused. It also owns a weapons list with its count.
class ShipBuffer {
public:
    static constexpr size_t kBytes = 256;
    static constexpr uint8_t kPattern = 0xA5;

    explicit ShipBuffer(int weapon_count = 3);

    TShipRec &rec() { return *reinterpret_cast<TShipRec *>(bytes_); }
    const uint8_t *bytes() const { return bytes_; }
    int32_t *weapons() { return list_.data() + 1; }

    // A living ship at (x, y) with heading `angle` and the usual spawn values
    // (radius 14, hull and energy 100, gun angle 150), velocity 0, no input.
    void make_ship(float x, float y, float angle, int32_t id = 7);

    // Failures if any byte marked unused, or past the record, has changed.
    void expect_unused_untouched() const;

    // Copy of the record's 108 used bytes, for "unchanged" checks.
    std::vector<uint8_t> snapshot() const;

private:
    alignas(16) uint8_t bytes_[kBytes];
    std::vector<int32_t> list_; // [count, element 0, element 1, ...]
};

// Reads the current x87 control word of this thread (0 elsewhere).
uint16_t fpu_control_word();

// Restores the usual x87 control word, so tests after a load start clean.
void fpu_restore_default();
