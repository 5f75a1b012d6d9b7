// Text helpers of the error record: they tolerate NULL input and never set an error.
#pragma once

#include "KTypes.h"

namespace Kestrel {
namespace ErrorText {

KChar* DupWide(const KChar* text);                // NULL for NULL or no memory
char* DupNarrow(const char* text);
KChar* WideFromLocale(const char* text);          // locale multibyte to wide
// A file name: the locale's decoding, which undoes the W functions' conversion, else
// UTF-8, which A names usually are (a program that never called setlocale has the "C"
// locale, which decodes no letter outside ASCII).
KChar* WideFromPath(const char* text);
char* LocaleFromWide(const KChar* text);          // wide to locale multibyte
// Two-call copies: a NULL buffer returns the length alone.
KResult CopyWide(const KChar* text, KChar* buffer);
KResult CopyNarrow(const char* text, char* buffer);

}  // namespace ErrorText
}  // namespace Kestrel
