// driver_allocations.h - marks what a driver allocates while it starts up
// (Mesa's display, SDL's video and D-Bus link): it keeps some of it for the
// life of the process, which is the driver's and not a leak of the host or
// of the plug-ins. Under LeakSanitizer those allocations are not tracked.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h> // __lsan_disable, __lsan_enable
#define DRIVER_ALLOCATIONS_BEGIN() __lsan_disable()
#define DRIVER_ALLOCATIONS_END() __lsan_enable()
#else
#define DRIVER_ALLOCATIONS_BEGIN()
#define DRIVER_ALLOCATIONS_END()
#endif
