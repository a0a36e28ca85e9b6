// The calling convention on 32-bit x86: every export removes its own
// arguments (stdcall). Each export of the contract's lists, with arguments
// made from its parameter types, is called many times through a probe
// that measures the stack pointer across the call, and through the
// contract's pointer types from a frame whose stack pointer is compared
// before and after; a cdecl function shows the probe would catch one.
// Elsewhere (64-bit) there is no stdcall and the tests skip.
#include "plugin_host.h"
#include "plugin_roster.h" // the weapons
#include "stdcall_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits> // a record or an integer argument
#include <vector>

#if defined(__i386__)

namespace {

constexpr int kCalls = 200;    // probe calls per export
constexpr int kLoopCalls = 50; // rounds of typed calls (firing fills the shot lists)
constexpr int32_t kFrameMs = 16;

uint32_t as_arg(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t as_arg(int32_t value) { return static_cast<uint32_t>(value); }

// What an export gets for one parameter: the record for a record, the frame
// time for an integer (on_cdh_lib ignores its first argument).
template <typename T> T argument(TShipRec *ship)
{
    if constexpr (std::is_pointer_v<T>)
        return ship;
    else
        return T(kFrameMs);
}

// The calls of an export, from the result and parameters of its entry in the
// contract's list.
template <typename F> struct Params;
template <typename R, typename... A> struct Params<R(A...)> {
    // The arguments as the probe pushes them, one 32-bit value each.
    static std::vector<uint32_t> words([[maybe_unused]] TShipRec *ship) { return {as_arg(argument<A>(ship))...}; }
    // A call through the contract's pointer type, inlined into the caller's
    // frame, whose stack pointer is the one measured.
    template <typename Fn> [[gnu::always_inline]] static inline void call(Fn fn, [[maybe_unused]] TShipRec *ship)
    {
        (void)fn(argument<A>(ship)...);
    }
};

// One export and the arguments it is called with.
struct ExportCall {
    const char *name;
    std::vector<uint32_t> args;
};

#define PROBE_CALL(name, result, params, bytes) {#name, Params<result params>::words(ship)},
#define TYPED_CALL(name, result, params, bytes) Params<result params>::call(api.name, ship);

// Every export of a kind with its arguments.
std::vector<ExportCall> ship_calls(TShipRec *ship) { return {PLUGIN_SHIP_EXPORTS(PROBE_CALL)}; }
std::vector<ExportCall> weapon_calls(TShipRec *ship) { return {PLUGIN_WEAPON_EXPORTS(PROBE_CALL)}; }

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

// Typed calls of every export of a kind in a loop; the frame keeps a frame
// pointer, so a wrong convention shows as a moved stack pointer and not as
// a crash on the way out.
__attribute__((noinline, optimize("no-omit-frame-pointer"))) intptr_t weapon_loop_sp_drift(const WeaponPlugin &api,
                                                                                           TShipRec *ship)
{
    const uintptr_t before = stdcall_probe_sp();
    for (int i = 0; i < kLoopCalls; ++i) {
        PLUGIN_WEAPON_EXPORTS(TYPED_CALL)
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
        PLUGIN_SHIP_EXPORTS(TYPED_CALL)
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
    expect_callee_pops(zarvik, ship_calls(&ship.rec()));
    ShipPlugin api;
    ASSERT_EQ(plugin_bind_ship(&zarvik.lib(), &api), 0);
    EXPECT_EQ(ship_loop_sp_drift(api, &ship.rec()), 0);
    ship.expect_unused_untouched();
}

TEST(Stdcall, WeaponExportsRemoveTheirArguments)
{
    for (int place = 0; place < PLUGIN_ROSTER_WEAPONS; ++place) {
        const char *name = plugin_roster_weapon(place)->name;
        SCOPED_TRACE(name);
        WeaponFixture weapon(name);
        ShipBuffer ship;
        ship.make_ship(0, 0, 0);
        EXPECT_EQ(weapon_loop_sp_drift(weapon.api, &ship.rec()), 0);
        weapon.reload(); // empty shot lists again: the probe calls stay cheap
        expect_callee_pops(weapon.plugin, weapon_calls(&ship.rec()));
        ship.expect_unused_untouched();
    }
}

#else

TEST(Stdcall, OnlyOn32BitX86) { GTEST_SKIP() << "no stdcall on this platform"; }

#endif
