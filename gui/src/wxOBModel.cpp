/*
 * Forwards a model's state and its saving to and loading from memory to the flat functions,
 * throwing when one fails.
 */
#include "wxOBModel.h"

namespace Kestrel {
namespace Orbiscan {

bool wxOBModel::IsEmpty() const {
  KBool empty = K_FALSE;
  wxKCheck(OBModelIsEmpty(GetHandle(), &empty));
  return empty != K_FALSE;
}

uint32_t wxOBModel::GetSize() const {
  uint32_t size = 0;
  wxKCheck(OBModelGetSize(GetHandle(), &size));
  return size;
}

// Returns the count the native call reports as written, not the size of the buffer.
uint32_t wxOBModel::SaveToMemory(void* buffer, uint32_t bufferSize) const {
  uint32_t written = 0;
  wxKCheck(OBModelSaveToMemoryEx(GetHandle(), buffer, bufferSize, &written));
  return written;
}

void wxOBModel::LoadFromMemory(const void* buffer, uint32_t bufferSize) {
  wxKCheck(OBModelLoadFromMemory(GetHandle(), buffer, bufferSize));
}

}  // namespace Orbiscan
}  // namespace Kestrel
