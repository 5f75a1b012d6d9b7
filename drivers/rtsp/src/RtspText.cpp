#include "RtspText.h"

#include <ctype.h>
#include <string.h>

#include "KFlat.h"
#include "RtspSession.h"

namespace Kestrel {
namespace Rtsp {

const char* FindNoCase(const char* text, const char* needle) {
  size_t n = strlen(needle);
  for (const char* p = text; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && tolower((unsigned char)p[i]) == tolower((unsigned char)needle[i])) ++i;
    if (i == n) return p;
  }
  return n == 0 ? text : nullptr;
}

void TrimRight(char* text) {
  size_t n = strlen(text);
  while (n > 0 && strchr(" \t\r\n", text[n - 1])) text[--n] = '\0';
}

KResult FailUrlTooLong(const wchar_t* what) {
  std::wstring text = std::wstring(what) + L" is longer than " + std::to_wstring(RTSP_MAX_URL_CHARS) + L" characters";
  return Flat::Fail(K_E_FAILED, text.c_str());
}

std::wstring WidenBytes(const char* text) {
  std::wstring wide;
  for (const char* p = text; *p; ++p) wide += (wchar_t)(unsigned char)*p;
  return wide;
}

}  // namespace Rtsp
}  // namespace Kestrel

// The value is looked for on the header's own line only and stops at CR or LF, so a
// header written without a blank, or a reply with bare LF line ends, cannot hand over
// another header's text (which may later be sent back in a request).
int32_t RtspFindHeader(const char* text, const char* name, char* buffer, int32_t bufferLength) {
  if (!text || !name || !buffer) return -100;
  const char* at = Kestrel::Rtsp::FindNoCase(text, name);
  if (!at) return -1;
  const char* lineEnd = at + strcspn(at, "\r\n");
  const char* blank = (const char*)memchr(at, ' ', (size_t)(lineEnd - at));
  const char* value = blank ? blank + 1 : at + strlen(name);
  if (value > lineEnd) value = lineEnd;
  int32_t copied = 0;
  while (copied < bufferLength - 1 && value + copied < lineEnd) {
    buffer[copied] = value[copied];
    ++copied;
  }
  if (bufferLength > 0) buffer[copied] = '\0';
  return copied;
}
