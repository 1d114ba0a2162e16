// Records the largest array allocation a test program makes, to show that a size read from a
// file was refused before memory was asked for it.
//
// It replaces the global array forms of operator new and delete, so include it in exactly one
// source file of a test program.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace Tarn {
namespace Test {

inline std::size_t largestArrayAllocation = 0;

// Forgets what was allocated so far.
inline void ResetLargestAllocation() { largestArrayAllocation = 0; }

}  // namespace Test
}  // namespace Tarn

void* operator new[](std::size_t size) {
  if (size > Tarn::Test::largestArrayAllocation) {
    Tarn::Test::largestArrayAllocation = size;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

void operator delete[](void* p) noexcept { std::free(p); }

void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
