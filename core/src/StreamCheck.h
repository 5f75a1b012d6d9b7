// Private helpers of the stream types: instance and operation access, and the
// state and capability checks of the flat stream functions.
#pragma once

#include "KStream.h"

namespace Kestrel {
namespace StreamCheck {

inline KStream* AsStream(HKObject h) { return reinterpret_cast<KStream*>(h); }
inline const KStreamType* Ops(HKObject h) { return reinterpret_cast<const KStreamType*>(h->Type); }

// -7 when closed; -6 when the capability is missing.
KResult Open(HKStream h);
KResult Readable(HKStream h);
KResult Writable(HKStream h);
KResult Seekable(HKStream h);

}  // namespace StreamCheck
}  // namespace Kestrel
