/*
 * Copies strings and converts them between wide text and the locale's multibyte encoding. The
 * functions that return a pointer give a malloc'ed block, which the caller releases with free. The
 * two Copy functions fill the caller's buffer instead and return the length without the
 * terminator.
 */
#include "ErrorText.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "KString.h"

namespace Kestrel {
namespace ErrorText {

// Longest string a reader hands out: longer ones would overflow a 32-bit byte count.
static const size_t kMaxChars = 0x1fffffff;

KChar* DupWide(const KChar* text) {
  if (!text) return nullptr;
  size_t n = std::wcslen(text);
  KChar* copy = static_cast<KChar*>(std::malloc((n + 1) * sizeof(KChar)));
  if (copy) std::memcpy(copy, text, (n + 1) * sizeof(KChar));
  return copy;
}

char* DupNarrow(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

KChar* WideFromLocale(const char* text) {
  if (!text) return nullptr;
  std::mbstate_t state{};
  const char* src = text;
  // This pass only counts: "abc" gives 3, without the terminator, so the block below gets 4
  // characters. An invalid sequence ends the call here, before anything is allocated.
  size_t n = std::mbsrtowcs(nullptr, &src, 0, &state);
  if (n == static_cast<size_t>(-1)) return nullptr;
  KChar* out = static_cast<KChar*>(std::malloc((n + 1) * sizeof(KChar)));
  if (!out) return nullptr;
  // The second pass must start afresh, from the initial shift state and the start of the text.
  state = std::mbstate_t{};
  src = text;
  if (std::mbsrtowcs(out, &src, n + 1, &state) == static_cast<size_t>(-1)) {
    std::free(out);
    return nullptr;
  }
  out[n] = 0;
  return out;
}

KChar* WideFromPath(const char* text) {
  // NULL here can mean undecodable text or no memory; either way UTF-8 is tried next.
  if (KChar* wide = WideFromLocale(text)) return wide;
  if (!text) return nullptr;
  const KResult n = KConvertCharsAToW(K_TRUE, text, -1, nullptr, 0, K_FALSE);
  if (n < 0) return nullptr;
  KChar* out = static_cast<KChar*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(KChar)));
  if (out && KConvertCharsAToW(K_TRUE, text, -1, out, n + 1, K_FALSE) < 0) {
    std::free(out);
    return nullptr;
  }
  return out;
}

char* LocaleFromWide(const KChar* text) {
  if (!text) return nullptr;
  std::mbstate_t state{};
  const KChar* src = text;
  size_t n = std::wcsrtombs(nullptr, &src, 0, &state);
  if (n == static_cast<size_t>(-1)) return nullptr;
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (!out) return nullptr;
  state = std::mbstate_t{};
  src = text;
  if (std::wcsrtombs(out, &src, n + 1, &state) == static_cast<size_t>(-1)) {
    std::free(out);
    return nullptr;
  }
  out[n] = 0;
  return out;
}

// NULL text counts as empty and gives 0. The buffer must have room for the length plus one; its
// size is not known here, so callers ask for the length first.
KResult CopyWide(const KChar* text, KChar* buffer) {
  if (!text) text = L"";
  size_t n = std::wcslen(text);
  // Tested before copying, so text that is too long leaves the buffer untouched.
  if (n >= kMaxChars) return -1;
  if (buffer) std::memcpy(buffer, text, (n + 1) * sizeof(KChar));
  return static_cast<KResult>(n);
}

KResult CopyNarrow(const char* text, char* buffer) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n >= kMaxChars) return -1;
  if (buffer) std::memcpy(buffer, text, n + 1);
  return static_cast<KResult>(n);
}

}  // namespace ErrorText
}  // namespace Kestrel
