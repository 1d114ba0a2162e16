// Non-intrusive, single-threaded counted pointers: SPtr for objects, SArrayPtr for new[] blocks.
#pragma once

#include "Util/Exception.h"

namespace Tarn {
namespace Util {

namespace Detail {

// Frees a counter out of line. Seeing the delete inline, GCC 12's -Wuse-after-free takes the
// other holders' later reads of the shared counter for uses of freed memory.
void FreeCounter(int* count);

// The shared machinery of both pointers; Deleter frees the object in the matching form.
template <typename T, typename Deleter>
class CountedPointer {
 public:
  CountedPointer() : p(nullptr), count(nullptr) {}
  CountedPointer(T* raw) : p(nullptr), count(nullptr) { Adopt(raw); }  // NOLINT: takes over raw
  CountedPointer(const CountedPointer& other) : p(other.p), count(other.count) {
    if (count != nullptr) {
      ++*count;
    }
  }
  ~CountedPointer() { Release(); }

  // Copy and swap: the new share is taken before the old one is released, so a value that only
  // the old object keeps alive (head = head->next) is read while it still exists.
  CountedPointer& operator=(const CountedPointer& other) {
    CountedPointer taken(other);
    Swap(taken);
    return *this;
  }
  CountedPointer& operator=(T* raw) {
    if (raw != p) {
      CountedPointer taken(raw);
      Swap(taken);
    }
    return *this;
  }

  bool IsNull() const { return p == nullptr; }
  T* Get() const { return p; }

 protected:
  T* p;
  int* count;

 private:
  void Swap(CountedPointer& other) {
    T* const otherP = other.p;
    int* const otherCount = other.count;
    other.p = p;
    other.count = count;
    p = otherP;
    count = otherCount;
  }
  void Adopt(T* raw) {
    if (raw != nullptr) {
      count = new int(1);
      p = raw;
    }
  }
  void Release() {
    if (count != nullptr) {
      if (--*count == 0) {
        Deleter::Free(p);
        FreeCounter(count);
      }
      p = nullptr;
      count = nullptr;
    }
  }
};

struct DeleteObject {
  template <typename T>
  static void Free(T* p) {
    delete p;
  }
};

struct DeleteArray {
  template <typename T>
  static void Free(T* p) {
    delete[] p;
  }
};

}  // namespace Detail

template <typename T>
class SPtr : public Detail::CountedPointer<T, Detail::DeleteObject> {
  using Base = Detail::CountedPointer<T, Detail::DeleteObject>;

 public:
  using Base::Base;
  using Base::operator=;
  SPtr() = default;
  SPtr(const SPtr&) = default;
  SPtr& operator=(const SPtr&) = default;

  T* operator->() const {
    UTIL_ASSERT(!IsNull());
    return this->p;
  }
  T& operator*() const {
    UTIL_ASSERT(!IsNull());
    return *this->p;
  }
  bool IsUnique() const {
    UTIL_ASSERT(!IsNull());
    return *this->count == 1;
  }
  using Base::IsNull;
};

template <typename T>
class SArrayPtr : public Detail::CountedPointer<T, Detail::DeleteArray> {
  using Base = Detail::CountedPointer<T, Detail::DeleteArray>;

 public:
  using Base::Base;
  using Base::operator=;
  SArrayPtr() = default;
  SArrayPtr(const SArrayPtr&) = default;
  SArrayPtr& operator=(const SArrayPtr&) = default;
};

}  // namespace Util
}  // namespace Tarn
