// test_main.cpp - every test executable runs with a real OpenGL context
// current, as a host loads plug-ins with its context current.
#include "gl_context.h" // gl_context_create

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A fatal runtime error would otherwise wait for a click on a message box.
    unsetenv("DISPLAY");
    if (gl_context_create(256, 256) != 0) return 1;
    // The context stays current until the process ends, as a host's does.
    return RUN_ALL_TESTS();
}
