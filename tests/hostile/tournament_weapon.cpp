// tournament_weapon.cpp - a test-only weapon that misbehaves in one battle
// of a tournament, for the arena's workers to survive. What it does comes
// from the environment, so one library serves every case:
//   HOSTILE_DO     hang (never returns), stop (SIGSTOP to itself), crash
//                  (a write through a null pointer), kill (SIGKILL to
//                  itself), exit (exit(3)), fork (both processes play on),
//                  slow (0.1 s more, every battle); unset: a plain gun;
//   HOSTILE_DIR    a folder where each load takes the next number
//                  (load.0, load.1, ...): the battle order on one worker;
//   HOSTILE_AT     the load that misbehaves (default 0);
//   HOSTILE_EVERY  set: every load misbehaves.
// It does so at rs_inv_lib's third call, inside the battle.
#include "../faulty/plain_gun.h" // the gun, its shots and its exports' plain work
#include "rt_plugin.h"           // PLUGIN_EXPORT, start-up guard


#include <fcntl.h>  // the load counter's files
#include <signal.h> // raise
#include <unistd.h> // fork, usleep

#include <cstdint> // the exports' types
#include <cstdlib> // getenv, exit
#include <string>  // the counter's file names

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static int sweeps = 0;
static bool chosen = false; // this load misbehaves
static volatile unsigned long spins = 0;

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
// This load's number: the first load.N that it alone could create.
static int load_number(const char *dir)
{
    for (int n = 0;; ++n) {
        const std::string path = std::string(dir) + "/load." + std::to_string(n);
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd >= 0) return close(fd), n;
        if (n > 1000000) return -1;
    }
}

void plugin_startup()
{
    const char *dir = std::getenv("HOSTILE_DIR"), *at = std::getenv("HOSTILE_AT");
    if (std::getenv("HOSTILE_EVERY"))
        chosen = true;
    else if (dir)
        chosen = load_number(dir) == (at ? std::atoi(at) : 0);
}

// The misbehaviour the environment names.
static void misbehave()
{
    const char *what = std::getenv("HOSTILE_DO");
    const std::string w = what ? what : "";
    if (w == "hang")
        for (;;) spins = spins + 1;
    if (w == "stop") raise(SIGSTOP);
    if (w == "crash") {
        volatile int32_t *volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (w == "kill") raise(SIGKILL);
    if (w == "exit") std::exit(3);
    if (w == "fork") fork();
    if (w == "slow") usleep(100000);
}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
{
    if (rt_startup_failed()) return;
    if (++sweeps == 3 && chosen) misbehave();
    plain_gun_sweep();
}

PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
    plain_gun_draw();
}

PLUGIN_EXPORT int32_t PLUGIN_CALL cd_wep_tst(TShipRec *ship)
{
    if (rt_startup_failed()) return -1;
    return plain_gun_hit(*ship);
}

PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
    return plain_gun_fire(*ship);
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
    return plain_gun_count();
}
