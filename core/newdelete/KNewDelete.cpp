// The program's global allocation operators, routed to the toolkit's heap. This file
// is its own object library, linked into executables only: a library that carried it
// would replace the operators of every program and plug-in that links the library.
#include <new>

#include "KException.h"
#include "KMemory.h"

namespace {

void* Allocate(std::size_t size) {
  void* block = nullptr;
  // A zero-byte request still yields a unique, non-NULL block.
  if (KAlloc(size ? size : 1, &block) < 0 || !block) {
    // Building an exception would need the heap that just failed.
    throw static_cast<Kestrel::KException*>(Kestrel::KOutOfMemoryException::Preallocated());
  }
  return block;
}

// The nothrow forms must come from the same heap as the throwing ones, or a block
// from one family would be released by the other family's operator delete.
void* AllocateOrNull(std::size_t size) noexcept {
  void* block = nullptr;
  if (KAlloc(size ? size : 1, &block) < 0) return nullptr;
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { KFree(block); }
void operator delete[](void* block) noexcept { KFree(block); }
void operator delete(void* block, std::size_t) noexcept { KFree(block); }
void operator delete[](void* block, std::size_t) noexcept { KFree(block); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { KFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { KFree(block); }
