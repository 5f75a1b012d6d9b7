/*
 * Builds and takes down the record shared by the binary reader and the binary writer. Create
 * clears the out-pointer, tests the stream for the wanted direction and only then allocates; it
 * hands out the handle last, so a failed call leaves NULL there. Free undoes this.
 */
#include "BinaryIO.h"

namespace Kestrel {
namespace BinaryIO {

KResult Create(const KType* type, HKStream hStream, KBool ownsStream, KByteOrder byteOrder, HKObject* pHandle,
               bool reading, const KChar* outName) {
  if (pHandle) *pHandle = nullptr;
  K_CHECK_NOT_NULL(hStream);
  if (!pHandle) return Flat::FailNull(outName);
  KBool usable = K_FALSE;
  K_TRY(reading ? KStreamCanRead(hStream, &usable) : KStreamCanWrite(hStream, &usable));
  if (reading)
    K_CHECK(usable, K_E_ARGUMENT, L"The specified stream is closed or does not support reading");
  else
    K_CHECK(usable, K_E_ARGUMENT, L"The specified stream is closed or does not support writing");
  K_CHECK_ARG(static_cast<uint32_t>(byteOrder) <= kboBigEndian, K_E_ARGUMENT, byteOrder, L"byteOrder is invalid");
  HKObject h = nullptr;
  K_TRY(KObjectCreate(type, &h));
  // Writers are filled through the reader's struct as well, which the layout assertions in
  // BinaryIO.h permit.
  KBinaryReader* record = reinterpret_cast<KBinaryReader*>(h);
  record->Stream = hStream;
  record->ByteOrder = byteOrder;
  if (ownsStream) {
    KResult r = KObjectTakeOwnership(h, hStream);
    if (r < 0) {
      KObjectFree(h);  // not yet the stream's owner: the stream is left alone
      return r;
    }
    record->OwnsStream = K_TRUE;
  }
  *pHandle = h;
  return K_OK;
}

void Free(HKObject hObject) {
  KBinaryReader* record = reinterpret_cast<KBinaryReader*>(hObject);
  // The stream goes first: the flag and the handle are read from the record that the next call
  // frees.
  if (record->OwnsStream) KObjectReleaseOwned(hObject, record->Stream);
  KObjectDefaultFree(hObject);
}

}  // namespace BinaryIO
}  // namespace Kestrel
