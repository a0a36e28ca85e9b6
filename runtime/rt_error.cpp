// rt_error.cpp - fatal runtime errors: the text, and what happens after the
// box (a failed load during start-up, the end of the process later).
#include "rt_error.h"
#include "rt_os.h"     // rt_code_address, rt_error_box, rt_end_process
#include "rt_plugin.h" // rt_in_startup

#include <cstdio> // snprintf, the standard-error line

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void rt_error_text(char *out, size_t size, int code, unsigned long address)
{
    // "Runtime error" is 13 characters: a width of 4 puts the number's last
    // digit at the 17th.
    std::snprintf(out, size, "Runtime error%4d at %08lX", code, address & 0xFFFFFFFFul);
}

void rt_fatal(int code)
{
    // The return address less one lies inside the call instruction, so the
    // address names the line that raised the error.
    const char *site = static_cast<const char *>(__builtin_extract_return_addr(__builtin_return_address(0)));
    char text[64];
    rt_error_text(text, sizeof text, code, rt_code_address(site - 1));
    std::fprintf(stderr, "Error: %s\n", text);
    std::fflush(stderr);
    rt_error_box(text);

    if (rt_in_startup()) throw RtStartupFailure{code};
    rt_end_process(code);
}
