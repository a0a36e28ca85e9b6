// host_exports.h - every export of both kinds under one index, for the hosts
// that trace their calls (the arena's call watch, plugin-check's battery):
// the ship's exports, then the weapons', each in the contract's order.
#pragma once

#include "shiprec.h" // PLUGIN_SHIP_EXPORTS, PLUGIN_WEAPON_EXPORTS

#include <cstdint> // uint8_t: the index

#define HOST_SHIP_EXPORT(name, result, params, bytes) ship_##name,
#define HOST_WEAPON_EXPORT(name, result, params, bytes) weapon_##name,
// ship_in_fig_lib, ..., ship_clear_lib, weapon_rs_inv_lib, ..., weapon_get_wpcol.
enum HostExport : uint8_t {
    PLUGIN_SHIP_EXPORTS(HOST_SHIP_EXPORT) PLUGIN_WEAPON_EXPORTS(HOST_WEAPON_EXPORT) HOST_EXPORT_COUNT
};
#undef HOST_SHIP_EXPORT
#undef HOST_WEAPON_EXPORT

// The name of each export, by its index.
inline constexpr const char *host_export_names[HOST_EXPORT_COUNT] = {PLUGIN_SHIP_EXPORTS(PLUGIN_EXPORT_NAME)
                                                                         PLUGIN_WEAPON_EXPORTS(PLUGIN_EXPORT_NAME)};
