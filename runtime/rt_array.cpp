// rt_array.cpp - the memory seam of the kit.
#include "rt_array.h"
#include "rt_error.h" // rt_fatal(203)

#include <cstdint> // SIZE_MAX
#include <cstdlib> // realloc, free

// Routes the kit's storage through realloc, calloc and free, turning failure into error 203;
// growth may move the block, so callers must replace their old pointer with the result.
void *rt_reserve(void *data, size_t &capacity, size_t needed, size_t elem_size)
{
    if (needed <= capacity) return data;
    size_t grown = capacity ? capacity * 2 : 4;
    if (grown < needed) grown = needed;
    // Tested by division because grown * elem_size could wrap and pass realloc too small a size.
    if (grown > SIZE_MAX / elem_size) rt_fatal(203);
    void *moved = std::realloc(data, grown * elem_size);
    if (!moved) rt_fatal(203);
    capacity = grown;
    return moved;
}

void rt_release(void *data) { std::free(data); }

void *rt_alloc_zeroed(size_t bytes)
{
    if (bytes == 0) return nullptr;
    void *block = std::calloc(1, bytes);
    if (!block) rt_fatal(203);
    return block;
}
