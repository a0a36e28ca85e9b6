// window.h - the windowed arena's SDL2 window: an OpenGL 2.1 compatibility
// context, the keyboard, the clock.
#pragma once

#include "battle.h" // ShipInput

#include <cstdint>
#include <string>

// What the keyboard asked for in one frame.
struct WindowInput {
    ShipInput ship;       // the keys held now
    int weapon_step = 0;  // +1 per Tab press
    int weapon_slot = -1; // 0..3 when a number key was pressed
    bool quit = false;
    // A replay's controls: P pressed (an odd number of times), N presses,
    // + presses less - presses.
    bool pause = false;
    int single_steps = 0;
    int speed_step = 0;
    int seek_steps = 0; // ] presses: each jumps the replay window_seek_seconds on
};

// How far one ] press jumps a replay, in seconds of the battle.
inline constexpr int window_seek_seconds = 5;

// Opens the window and makes its context current; false with a message,
// also when SDL could only offer a video driver that shows nothing, or when
// ARENA_KEYS (a key script, see window.cpp) names a key SDL does not know.
bool window_open(int width, int height, const char *title, std::string &error);

// Handles the pending events and reads the keys.
WindowInput window_poll();

// Shows the frame drawn.
void window_present();

// Size of the drawable area in pixels.
void window_size(int &width, int &height);

void window_set_title(const char *title);

// Milliseconds since the window opened.
uint64_t window_ticks();

// Sleeps `ms` milliseconds (pacing where the display does not).
void window_wait(uint32_t ms);

// Name of the SDL video driver in use ("x11", "wayland", ...).
const char *window_driver();

void window_close();
