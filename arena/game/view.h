// view.h - what the arena shows around the plug-ins' drawing: a camera that
// keeps the living ships in view, a star field, and the HUD (bars beside the
// ships, score table, frame time, shots and particles), all with OpenGL 1.x
// immediate-mode calls.
#pragma once

#include <string>

struct HudInfo {
    int frame_ms = 0;     // the frame time given to the ship plug-in
    double work_ms = 0.0; // the host's measured time for the last frame; < 0: not shown
    int human_ship = -1;
    std::string mode;   // "HEADLESS", "WINDOW", "WATCH"
    std::string notice; // a plug-in reloaded or refused (--reload); "" for none
};

// Follows the ships (smoothed; `snap` jumps straight there), clears the
// frame, draws the star field and leaves the world projection and modelview
// set up for the plug-ins. The camera keeps ships readable: it zooms out
// only so far, keeps the human's ship (`human_ship`, -1: none) in view
// first, living or a wreck, and frames as many of the others as fit.
void view_begin_frame(int width, int height, int human_ship, int frame_ms, bool snap);

// Draws the HUD over the frame in pixel coordinates.
void view_draw_hud(int width, int height, const HudInfo &info);

// Pixel position (origin top left, y down) of a world point in the last
// frame begun; false when it lies outside the frame.
bool view_world_to_pixel(double x, double y, double &px, double &py);

// Pixels per world unit in the last frame begun.
double view_pixels_per_unit();
