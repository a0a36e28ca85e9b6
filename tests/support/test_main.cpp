// test_main.cpp - every test executable runs with a real OpenGL context
// current, as a host loads plug-ins with its context current.
#include "egl_context.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h> // the driver's own start-up allocations
#define DRIVER_ALLOCATIONS_BEGIN() __lsan_disable()
#define DRIVER_ALLOCATIONS_END() __lsan_enable()
#else
#define DRIVER_ALLOCATIONS_BEGIN()
#define DRIVER_ALLOCATIONS_END()
#endif

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A fatal runtime error would otherwise wait for a click on a message box.
    unsetenv("DISPLAY");
    // Mesa keeps what it allocates while the display initialises; that is
    // the driver's, not a leak of the plug-ins under test.
    DRIVER_ALLOCATIONS_BEGIN();
    const bool have_context = egl_context_create(256, 256);
    DRIVER_ALLOCATIONS_END();
    if (!have_context) return 1;
    // The context stays current until the process ends, as a host's does.
    return RUN_ALL_TESTS();
}
