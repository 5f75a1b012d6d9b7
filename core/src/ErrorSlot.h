// The last-error slot: created by KCoreInitialize, deleted by KCoreUninitialize.
#pragma once

#include <cstddef>

namespace Kestrel {
namespace ErrorSlot {
bool Create();
void Delete();

// Where a last-error record's memory comes from. Tests install one that fails or
// throws, to show that recording a failure never lets anything out of a flat
// function. The block is released with free; NULL restores calloc.
using RecordAllocator = void* (*)(size_t size);
// Returns the allocator it replaces.
RecordAllocator SetRecordAllocator(RecordAllocator allocator);
}  // namespace ErrorSlot
}  // namespace Kestrel
