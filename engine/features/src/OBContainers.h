// The growable collections of the feature classes and the engine. Both vectors grow
// by 20 slots beyond what is asked, never by doubling, and check no indices: their
// callers keep indices below the count.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// requested + growBy, computed so that it cannot wrap; raises -8 beyond int32.
int32_t GrownCapacity(int64_t requested, int32_t growBy);

// Makes room for n pointer slots beyond growBy more: the old pointers keep their
// places, the new slots are NULL. Nothing changes when n slots are there already, or
// when the allocation fails.
template <typename T>
void GrowPointerSlots(T**& items, int32_t& capacity, int32_t n, int32_t growBy) {
  if (capacity >= n) return;
  const int32_t grown = GrownCapacity(n, growBy);
  T** fresh = new T*[grown];
  for (int32_t i = 0; i < capacity; ++i) fresh[i] = items[i];
  for (int32_t i = capacity; i < grown; ++i) fresh[i] = nullptr;
  delete[] items;
  items = fresh;
  capacity = grown;
}

template <typename T>
class IAllocator {
 public:
  virtual ~IAllocator() {}
  // Never NULL: a failed allocation throws from the global operator.
  virtual T* Create() = 0;
  // Ignores NULL.
  virtual void Destroy(T* p) = 0;
};

template <typename T>
class DefaultAllocator : public IAllocator<T> {
 public:
  T* Create() override { return new T(); }
  void Destroy(T* p) override { delete p; }
};

// An owning vector of pointers. Items outlive Clear and shrinking, so that lists
// refilled for every picture allocate only while they grow beyond an earlier size.
template <typename T>
class GrowablePtrVector {
 public:
  // Takes ownership of the allocator.
  explicit GrowablePtrVector(IAllocator<T>* allocator) : allocator(allocator) {}
  GrowablePtrVector(const GrowablePtrVector&) = delete;
  GrowablePtrVector& operator=(const GrowablePtrVector&) = delete;

  ~GrowablePtrVector() {
    for (int32_t i = 0; i < capacity; ++i) allocator->Destroy(items[i]);
    delete[] items;
    delete allocator;
    items = nullptr;
    allocator = nullptr;
    count = 0;
    capacity = 0;
  }

  void EnsureCapacity(int32_t n) { GrowPointerSlots(items, capacity, n, growBy); }

  // The item at index count, made by the allocator or reused as it was left.
  void Add(T** ppResult) {
    if (ppResult == nullptr) RaiseNull(L"ppResult");
    EnsureCapacity(count + 1);
    if (items[count] == nullptr) items[count] = allocator->Create();
    *ppResult = items[count++];
  }

  T* Get(int32_t index) const { return items[index]; }
  int32_t GetCount() const { return count; }
  int32_t GetCapacity() const { return capacity; }
  void Clear() { count = 0; }

  void RemoveAt(int32_t index) {
    allocator->Destroy(items[index]);
    for (int32_t i = index; i + 1 < capacity; ++i) items[i] = items[i + 1];
    items[capacity - 1] = nullptr;
    --count;
  }

 private:
  T** items = nullptr;
  IAllocator<T>* allocator;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t growBy = 20;
};

// A vector of plain values, copied byte by byte when it grows; new elements are
// not initialised.
template <typename T>
class SimpleVector {
  static_assert(std::is_trivially_copyable<T>::value, "SimpleVector copies its elements as bytes");

 public:
  SimpleVector() = default;
  SimpleVector(const SimpleVector&) = delete;
  SimpleVector& operator=(const SimpleVector&) = delete;
  ~SimpleVector() { delete[] reinterpret_cast<unsigned char*>(data); }

  void SetCount(int32_t n) {
    if (capacity < n) Reallocate(GrownCapacity(n, growBy));
    count = n;
  }

  void Add(T** ppResult) {
    if (ppResult == nullptr) RaiseNull(L"ppResult");
    if (count == capacity) Reallocate(GrownCapacity(count, growBy));
    *ppResult = &data[count++];
  }

  T* Get(int32_t index) const { return &data[index]; }
  int32_t GetCount() const { return count; }
  int32_t GetCapacity() const { return capacity; }
  void Clear() { count = 0; }

 private:
  // Raw storage: the elements are plain values without constructors to run.
  void Reallocate(int32_t newCapacity) {
    T* fresh = reinterpret_cast<T*>(new unsigned char[sizeof(T) * static_cast<size_t>(newCapacity)]);
    if (count > 0) std::memcpy(static_cast<void*>(fresh), data, sizeof(T) * static_cast<size_t>(count));
    delete[] reinterpret_cast<unsigned char*>(data);
    data = fresh;
    capacity = newCapacity;
  }

  T* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t growBy = 20;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
