// gl_recorder.h - records every OpenGL / GLU call a plug-in makes.
//
// The host executable itself (a test, plugin-check) defines the GL 1.x and
// GLU entry points the plug-ins call and exports them (ENABLE_EXPORTS), so a
// plug-in's references bind to these first. Each one records its name and
// arguments and forwards to the real library, so calls run against a real
// driver as well.
#pragma once

#include <string>
#include <vector>

struct GlCall {
    std::string name;
    std::vector<double> args;
};

namespace glrec {
// Starts recording afresh (drops what was recorded before).
void start();
// Stops recording and returns what was recorded.
std::vector<GlCall> stop();
// Calls recorded so far.
const std::vector<GlCall> &calls();
// Only the calls named `name`.
std::vector<GlCall> only(const std::vector<GlCall> &calls, const std::string &name);
// "glBegin(7) glVertex2f(1,2) ..." for failure messages and stream checks.
std::string describe(const std::vector<GlCall> &calls);
// The names, in order.
std::vector<std::string> names(const std::vector<GlCall> &calls);
} // namespace glrec
