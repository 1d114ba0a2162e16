// Records the largest array allocation a test program makes, to show that a size read from a
// file was refused before memory was asked for it, and the most array bytes held at once, to
// show what a run keeps in memory.
//
// It replaces the global array forms of operator new and delete, so include it in exactly one
// source file of a test program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace Tarn {
namespace Test {

inline std::atomic<std::size_t> largestArrayAllocation{0};
// Array bytes allocated and not yet freed, and the most of them since the last reset.
inline std::atomic<std::size_t> liveArrayBytes{0};
inline std::atomic<std::size_t> peakArrayBytes{0};

// Forgets what was allocated so far.
inline void ResetLargestAllocation() {
  largestArrayAllocation = 0;
  peakArrayBytes = liveArrayBytes.load();
}

// Each block starts with its size, so that delete knows what it frees; the room for it keeps the
// block's own alignment.
constexpr std::size_t kSizeRoom = alignof(std::max_align_t);

}  // namespace Test
}  // namespace Tarn

void* operator new[](std::size_t size) {
  using namespace Tarn::Test;
  std::size_t largest = largestArrayAllocation.load();
  while (size > largest && !largestArrayAllocation.compare_exchange_weak(largest, size)) {
  }
  void* block = std::malloc(kSizeRoom + size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(block) = size;
  const std::size_t live = liveArrayBytes += size;
  std::size_t peak = peakArrayBytes.load();
  while (live > peak && !peakArrayBytes.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kSizeRoom;
}

void operator delete[](void* p) noexcept {
  if (p == nullptr) {
    return;
  }
  void* block = static_cast<char*>(p) - Tarn::Test::kSizeRoom;
  Tarn::Test::liveArrayBytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}

void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }
