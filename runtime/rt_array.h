// rt_array.h - growable arrays of the kit (shot lists, particle arrays).
//
// The one seam through which the plug-ins get memory. An array grows and
// shrinks by exactly one element at a time; growth doubles the capacity so
// appends are amortised constant time; the new element is zero; an emptied
// array frees its storage. Memory that cannot be obtained is fatal runtime
// error 203.
#pragma once

#include <cstddef>     // size_t
#include <cstring>     // memset of the new element
#include <type_traits> // the elements are moved with realloc

// Makes room for `needed` elements of `elem_size` bytes in `data`, whose
// capacity is `capacity` elements. Raises error 203 when memory runs out.
void *rt_reserve(void *data, size_t &capacity, size_t needed, size_t elem_size);

// Frees `data` (may be null).
void rt_release(void *data);

template <typename T> struct RtArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with realloc");

    T *data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    // Appends one zero element and returns it.
    T &grow()
    {
        if (length == capacity) data = static_cast<T *>(rt_reserve(data, capacity, length + 1, sizeof(T)));
        std::memset(static_cast<void *>(&data[length]), 0, sizeof(T));
        return data[length++];
    }

    // Drops the last element; the storage goes when the array empties.
    void shrink()
    {
        --length;
        if (length == 0) release();
    }

    void release()
    {
        rt_release(data);
        data = nullptr;
        length = 0;
        capacity = 0;
    }

    // Element i, i < length. The analyser flags the null storage of an
    // emptied array here when a loop's bound is a count kept beside the
    // array (a shot list's shot_count), which it cannot tie to length.
    // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.UndefReturn)
    T &operator[](size_t i) { return data[i]; }
    const T &operator[](size_t i) const { return data[i]; }
};

// A zero-filled block of `bytes` bytes (null for 0); error 203 when memory
// runs out. Freed with rt_release.
void *rt_alloc_zeroed(size_t bytes);
