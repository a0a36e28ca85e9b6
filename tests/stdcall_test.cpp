// The calling convention on 32-bit x86: every export removes its own
// arguments (stdcall). Each export is called many times through a probe
// that measures the stack pointer across the call, and through the
// contract's pointer types from a frame whose stack pointer is compared
// before and after; a cdecl function shows the probe would catch one.
// Elsewhere (64-bit) there is no stdcall and the tests skip.
#include "plugin_host.h"
#include "stdcall_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(__i386__)

namespace {

constexpr int kCalls = 200;     // probe calls per export
constexpr int kLoopCalls = 50;  // rounds of typed calls (firing fills the shot lists)

uint32_t as_arg(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// One export and the arguments it is called with.
struct ExportCall {
    const char *name;
    std::vector<uint32_t> args;
};

// Bytes left on the stack by `kCalls` calls of each export; 0 for all.
void expect_callee_pops(const LoadedPlugin &plugin, const std::vector<ExportCall> &calls)
{
    for (const ExportCall &call : calls) {
        const void *fn = plugin_bind(&plugin.lib(), call.name);
        ASSERT_NE(fn, nullptr) << call.name;
        uint32_t worst = 0;
        for (int i = 0; i < kCalls; ++i) {
            const uint32_t left = stdcall_probe_left(fn, call.args.data(), static_cast<uint32_t>(call.args.size()));
            if (left != 0) worst = left;
        }
        EXPECT_EQ(worst, 0u) << call.name << " left its arguments on the stack";
    }
}

extern "C" __attribute__((cdecl, noinline)) int32_t cdecl_one(TShipRec *ship) { return ship ? 1 : 0; }
extern "C" __attribute__((cdecl, noinline)) void cdecl_two(int32_t, TShipRec *ship) { ship->hull -= 1.0f; }
extern "C" __attribute__((stdcall, noinline)) void stdcall_two(int32_t, TShipRec *ship) { ship->hull -= 1.0f; }

// Typed calls of every weapon export in a loop; the frame keeps a frame
// pointer, so a wrong convention shows as a moved stack pointer and not as
// a crash on the way out.
__attribute__((noinline, optimize("no-omit-frame-pointer"))) intptr_t weapon_loop_sp_drift(const WeaponPlugin &api,
                                                                                         TShipRec *ship)
{
    const uintptr_t before = stdcall_probe_sp();
    for (int i = 0; i < kLoopCalls; ++i) {
        api.rs_inv_lib();
        api.dr_fig_lib();
        (void)api.cd_wep_tst(ship);
        (void)api.wp_add_new(ship);
        api.reset_lib();
        api.clear_lib();
        (void)api.get_wpcol();
        ship->reload = 0;
    }
    const uintptr_t after = stdcall_probe_sp();
    return static_cast<intptr_t>(after - before);
}

__attribute__((noinline, optimize("no-omit-frame-pointer"))) intptr_t ship_loop_sp_drift(const ShipPlugin &api,
                                                                                       TShipRec *ship)
{
    const uintptr_t before = stdcall_probe_sp();
    for (int i = 0; i < kLoopCalls; ++i) {
        api.in_fig_lib(ship);
        api.rs_inv_lib(ship);
        api.dr_fig_lib(ship);
        api.on_cdh_lib(i, ship);
        api.reset_lib(16);
        api.clear_lib();
    }
    const uintptr_t after = stdcall_probe_sp();
    return static_cast<intptr_t>(after - before);
}

} // namespace

TEST(Stdcall, TheProbeTellsTheConventionsApart)
{
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    const uint32_t one[] = {as_arg(&ship.rec())};
    const uint32_t two[] = {7, as_arg(&ship.rec())};
    EXPECT_EQ(stdcall_probe_left(reinterpret_cast<const void *>(&cdecl_one), one, 1), 4u);
    EXPECT_EQ(stdcall_probe_left(reinterpret_cast<const void *>(&cdecl_two), two, 2), 8u);
    EXPECT_EQ(stdcall_probe_left(reinterpret_cast<const void *>(&stdcall_two), two, 2), 0u);
    EXPECT_EQ(ship.rec().hull, 98.0f);
}

TEST(Stdcall, ShipExportsRemoveTheirArguments)
{
    LoadedPlugin zarvik("Zarvik");
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ship.rec().thrust = 1;
    ship.rec().turn_pos = 1;
    const uint32_t rec = as_arg(&ship.rec());
    expect_callee_pops(zarvik, {{PLUGIN_IN_FIG_LIB, {rec}},
                                {PLUGIN_RS_INV_LIB, {rec}},
                                {PLUGIN_DR_FIG_LIB, {rec}},
                                {PLUGIN_ON_CDH_LIB, {0xDEADBEEFu, rec}},
                                {PLUGIN_RESET_LIB, {16}},
                                {PLUGIN_CLEAR_LIB, {}}});
    ShipPlugin api;
    ASSERT_EQ(plugin_bind_ship(&zarvik.lib(), &api), 0);
    EXPECT_EQ(ship_loop_sp_drift(api, &ship.rec()), 0);
    ship.expect_unused_untouched();
}

TEST(Stdcall, WeaponExportsRemoveTheirArguments)
{
    for (const char *name : {"Tormak", "Quenral", "Velstra", "Drusk"}) {
        SCOPED_TRACE(name);
        WeaponFixture weapon(name);
        ShipBuffer ship;
        ship.make_ship(0, 0, 0);
        EXPECT_EQ(weapon_loop_sp_drift(weapon.api, &ship.rec()), 0);
        weapon.reload(); // empty shot lists again: the probe calls stay cheap
        const uint32_t rec = as_arg(&ship.rec());
        expect_callee_pops(weapon.plugin, {{PLUGIN_RS_INV_LIB, {}},
                                           {PLUGIN_DR_FIG_LIB, {}},
                                           {PLUGIN_CD_WEP_TST, {rec}},
                                           {PLUGIN_WP_ADD_NEW, {rec}},
                                           {PLUGIN_RESET_LIB, {}},
                                           {PLUGIN_CLEAR_LIB, {}},
                                           {PLUGIN_GET_WPCOL, {}}});
        ship.expect_unused_untouched();
    }
}

#else

TEST(Stdcall, OnlyOn32BitX86) { GTEST_SKIP() << "no stdcall on this platform"; }

#endif
