// Text helpers of the RTSP client.
#pragma once

namespace Kestrel {
namespace Rtsp {

// The first case-insensitive occurrence of needle in text (C locale letters), or NULL.
const char* FindNoCase(const char* text, const char* needle);

// Removes trailing blanks, tabs, CRs and LFs in place.
void TrimRight(char* text);

}  // namespace Rtsp
}  // namespace Kestrel
