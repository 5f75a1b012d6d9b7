// Text helpers of the RTSP client.
#pragma once

#include <string>

#include "KTypes.h"

namespace Kestrel {
namespace Rtsp {

// The first case-insensitive occurrence of needle in text (C locale letters), or NULL.
const char* FindNoCase(const char* text, const char* needle);

// Removes trailing blanks, tabs, CRs and LFs in place.
void TrimRight(char* text);

// Fails with -1 "<what> is longer than 1023 characters" (RTSP_MAX_URL_CHARS).
KResult FailUrlTooLong(const wchar_t* what);

// Widens text byte for byte, for messages that quote what a camera sent.
std::wstring WidenBytes(const char* text);

}  // namespace Rtsp
}  // namespace Kestrel
