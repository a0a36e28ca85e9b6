// The contract as a host sees it: the record's bytes, the loader, the exports
// a plug-in shows (its kind's list) and their bytes of arguments, fresh state
// per load and the control word of a load.
#include "plugin_host.h"
#include "plugin_roster.h" // the five plug-ins and their kinds

#include <gtest/gtest.h>

#include <algorithm> // the first export a plug-in lacks
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The names a built plug-in exports (its defined dynamic symbols).
std::set<std::string> exported_names(const std::string &path)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only " + path;
    FILE *pipe = popen(command.c_str(), "r");
    // A failed popen gives an empty set, which can't equal a list of expected exports, so the
    // caller's comparison fails instead of passing unnoticed.
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // Each width in the sscanf below is one less than its array, leaving room for the
        // terminating zero.
        char address[64], type[8], name[256];
        // Type T marks a global symbol in the code section. Exported data and weak symbols have
        // other letters and are left out of the set.
        if (std::sscanf(line, "%63s %7s %255s", address, type, name) == 3 && type[0] == 'T') names.insert(name);
    }
    pclose(pipe);
    return names;
}

// The N of each stdcall name@N in the contract's lists: one 32-bit value per
// parameter.
template <typename F> struct Signature;
template <typename R, typename... A> struct Signature<R(A...)> {
    static constexpr size_t arg_bytes = 4 * sizeof...(A);
    static constexpr bool words_on_32_bit = sizeof(void *) != 4 || ((sizeof(A) == 4) && ...);
};
#define CHECK_ARG_BYTES(name, result, params, bytes)                                                                   \
    static_assert(Signature<result params>::arg_bytes == (bytes), #name ": bytes of arguments");                       \
    static_assert(Signature<result params>::words_on_32_bit, #name ": a 32-bit value per argument");
PLUGIN_SHIP_EXPORTS(CHECK_ARG_BYTES)
PLUGIN_WEAPON_EXPORTS(CHECK_ARG_BYTES)

} // namespace

TEST(Record, FieldsSitAtTheirByteOffsets)
{
    ShipBuffer ship;
    // The four bytes of the id all differ, so a read at a shifted offset can't give the same
    // number.
    ship.make_ship(1.5f, -2.5f, 33.0f, 0x01020304);
    ship.rec().gun_side = 1;
    ship.rec().reload = -9;
    ship.rec().thrust = 1;
    ship.rec().turn_neg = 1;
    const uint8_t *b = ship.bytes();
    float f;
    int32_t i;
    std::memcpy(&f, b + 4, 4);
    EXPECT_EQ(f, -2.5f);
    std::memcpy(&i, b + 16, 4);
    EXPECT_EQ(i, 0x01020304);
    std::memcpy(&f, b + 20, 4);
    EXPECT_EQ(f, 33.0f);
    std::memcpy(&f, b + 28, 4);
    EXPECT_EQ(f, 14.0f);
    EXPECT_EQ(b[40], 1);
    EXPECT_EQ(b[41], 1);
    std::memcpy(&i, b + 48, 4);
    EXPECT_EQ(i, 150);
    std::memcpy(&i, b + 52, 4);
    EXPECT_EQ(i, -9);
    int32_t *list;
    std::memcpy(&list, b + 56, sizeof list);
    EXPECT_EQ(list, ship.weapons());
    EXPECT_EQ(shiprec_weapon_count(&ship.rec()), 3);
    EXPECT_EQ(b[104], 1);
    EXPECT_EQ(b[106], 1);
    EXPECT_EQ(b[107], 0);
    // The last flags end at byte 108. With 8-byte pointers the record's alignment rounds that up
    // to 112.
    EXPECT_EQ(sizeof(TShipRec), sizeof(void *) == 8 ? 112u : 108u);
    ship.rec().weapons = nullptr;
    EXPECT_EQ(shiprec_weapon_count(&ship.rec()), 0);
}

TEST(Loader, FileThatIsNoLibraryIsNotOpened)
{
    PluginLib lib;
    EXPECT_EQ(plugin_open((plugin_dir() + "/no-such-plugin.so").c_str(), &lib), PLUGIN_NOT_OPENED);
    EXPECT_EQ(lib.handle, nullptr);
    EXPECT_NE(std::string(plugin_loader_message()), "");
    EXPECT_EQ(plugin_bind(&lib, "rs_inv_lib"), nullptr);
}

TEST(Loader, EveryPluginExportsExactlyItsKindsFunctions)
{
    const std::vector<std::string> ship_names = {PLUGIN_SHIP_EXPORTS(PLUGIN_EXPORT_NAME)};
    const std::vector<std::string> weapon_names = {PLUGIN_WEAPON_EXPORTS(PLUGIN_EXPORT_NAME)};
    for (const PluginRosterEntry &c : plugin_roster) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> &own = c.is_ship ? ship_names : weapon_names;
        const std::vector<std::string> &other = c.is_ship ? weapon_names : ship_names;
        std::set<std::string> expected(own.begin(), own.end());
        expected.insert(PLUGIN_STARTUP_STATUS);
        EXPECT_EQ(exported_names(plugin_path(c.name)), expected);

        LoadedPlugin plugin(c.name);
        ShipPlugin ship_api;
        WeaponPlugin weapon_api;
        EXPECT_EQ(plugin_bind_ship(&plugin.lib(), &ship_api), c.is_ship ? 0 : -1);
        EXPECT_EQ(plugin_bind_weapon(&plugin.lib(), &weapon_api), c.is_ship ? -1 : 0);
        // The other kind's binding names the first of its exports this one lacks.
        const auto lacking =
            std::find_if(other.begin(), other.end(), [&](const std::string &n) { return !expected.count(n); });
        ASSERT_NE(lacking, other.end());
        EXPECT_EQ(std::string(plugin_loader_message()), "export " + *lacking + " not found");
    }
}

TEST(Loader, UnloadReallyUnloadsAndTheNextLoadStartsFresh)
{
    LoadedPlugin drusk("Drusk");
    auto add = drusk.bind<weapon_wp_add_new_fn>("wp_add_new");
    auto count = drusk.bind<weapon_get_wpcol_fn>("get_wpcol");
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(add(&ship.rec()), 1);
    ASSERT_EQ(count(), 1);
    drusk.reload();
    ASSERT_TRUE(drusk.loaded());
    // The pointers bound before the reload belong to the unloaded library, so the function is
    // looked up again. The count was 1 before, so 0 shows new state.
    EXPECT_EQ(drusk.bind<weapon_get_wpcol_fn>("get_wpcol")(), 0);
}

TEST(Loader, LoadSetsTheX87ControlWordAndLeavesIt)
{
#if defined(__i386__) || defined(__x86_64__)
    fpu_restore_default();
    ASSERT_EQ(fpu_control_word(), 0x037F);
    // The start value 0x037F would read 0x033F under the mask below, so the expected 0x133F, with
    // bit 12 set, proves that the load changed the word.
    LoadedPlugin drusk("Drusk");
    // Bit 6 of the control word is reserved and always reads back as 1.
    EXPECT_EQ(fpu_control_word() & ~0x40, 0x133F);
#else
    GTEST_SKIP() << "no x87 here";
#endif
}
