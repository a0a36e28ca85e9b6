// fuzz_runtime.cpp - the platform layer's start-up state and memory seam as
// the fuzz build has them. The reader always runs as if in a start-up block,
// so a fatal runtime error (a short header, no memory) throws the start-up
// failure that the fuzzer catches instead of ending the process. The heap
// is small: a header may announce up to 2 GiB of pixels, and a block past
// the cap is the reader's "no memory" path (error 203), which is fuzzed too.
#include "rt_array.h"  // rt_alloc_zeroed, rt_release
#include "rt_error.h"  // rt_fatal
#include "rt_plugin.h" // rt_in_startup, rt_startup_failed

#include <cstdlib> // calloc, free

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr size_t fuzz_heap_bytes = size_t(1) << 20;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
bool rt_in_startup() { return true; }

bool rt_startup_failed() { return false; }

void *rt_alloc_zeroed(size_t bytes)
{
    if (bytes == 0) return nullptr;
    void *block = bytes <= fuzz_heap_bytes ? std::calloc(1, bytes) : nullptr;
    if (!block) rt_fatal(203);
    return block;
}

void rt_release(void *data) { std::free(data); }
