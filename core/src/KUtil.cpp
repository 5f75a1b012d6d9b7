/*
 * Gives C callers printing, file, sleep and date helpers that take wide strings, on a platform
 * whose file names are multibyte and whose printf family reads %s as a narrow string. Formatted
 * stream output funnels into KUtilVFPrintfW, which rewrites the format before the C library sees
 * it, and files are opened through KUtilFOpenW, which converts the name first. Error reports read
 * the texts of an error handle one by one and reach the inner error by recursion. The blocks
 * returned by KUtilReadFile and KUtilDateTimeToString come from malloc and belong to the caller.
 */
#include "KUtil.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "KLifecycle.h"
#include "UtilOutput.h"

namespace {

// Counted in bytes with the terminator, so a converted name may be at most 4095 bytes long.
const size_t kNameBuffer = 4096;

bool IsFlag(wchar_t c) { return c == L' ' || c == L'#' || c == L'\'' || c == L'+' || c == L'-'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Copies format into out, inserting "l" before the conversion character of every
// "%[flag][width][.precision]s"; any other form is copied unchanged.
void RewriteFormat(const wchar_t* format, wchar_t* out) {
  const wchar_t* p = format;
  while (*p) {
    if (*p != L'%') {
      *out++ = *p++;
      continue;
    }
    const wchar_t* q = p + 1;
    if (IsFlag(*q)) q++;
    while (IsDigit(*q)) q++;
    if (*q == L'.') {
      q++;
      while (IsDigit(*q)) q++;
    }
    // q now stands on the conversion character. "%-5.3s" comes out as "%-5.3ls"; for "%d" or "%ls"
    // only the percent sign is copied here and the rest follows as ordinary characters.
    if (*q == L's') {
      while (p < q) *out++ = *p++;
      *out++ = L'l';
      *out++ = *p++;
    } else if (*q == L'%' && q == p + 1) {
      *out++ = *p++;  // a doubled percent sign: both characters, no conversion
      *out++ = *p++;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
}

// Converts a wide name into a terminated multibyte buffer; false when it cannot.
bool ToMultibyte(const wchar_t* text, char (&buffer)[kNameBuffer]) {
  if (!text) {
    // Setting errno here and below lets a caller of KUtilFOpenW read the cause the same way,
    // whether the conversion or fopen failed.
    errno = EINVAL;
    return false;
  }
  size_t n = std::wcstombs(buffer, text, kNameBuffer);
  if (n == static_cast<size_t>(-1)) return false;  // errno is EILSEQ
  if (n >= kNameBuffer) {
    errno = ENAMETOOLONG;  // wcstombs filled the buffer without a terminator
    return false;
  }
  return true;
}

// Reads a record text into a malloc block by the two-call pattern. Returns the block,
// or NULL with *outOfMemory telling an allocation failure from an unreadable text.
template <class Reader>
wchar_t* ReadText(Reader reader, bool* outOfMemory) {
  *outOfMemory = false;
  // The first call has no buffer and asks only for the length; the terminator is not counted in
  // it, hence the extra character in the allocation.
  KResult n = reader(nullptr);
  if (n < 0) return nullptr;
  wchar_t* block = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
  if (!block) {
    *outOfMemory = true;
    return nullptr;
  }
  // A failure here leaves *outOfMemory false, so the caller treats the text as absent.
  if (reader(block) < 0) {
    std::free(block);
    return nullptr;
  }
  return block;
}

}  // namespace

namespace Kestrel {
namespace UtilOutput {

// Each text is optional: one that cannot be read is left out and the report goes on. ReadText
// resets noMemory on every call, so one flag serves them all, and free accepts the NULL of a
// missing text.
void PrintError(FILE* out, HKError hError) {
  int32_t code = KErrorGetCode(hError);
  bool noMemory = false;
  wchar_t* text = ReadText([&](KChar* b) { return KErrorGetMessageW(hError, b); }, &noMemory);
  if (noMemory) KUtilFPrintfW(out, L"not enough memory ...\n");
  KUtilFPrintfW(out, L"error code: %d\n", code);
  if (text) KUtilFPrintfW(out, L"error description: %s\n", text);
  std::free(text);

  text = ReadText([&](KChar* b) { return KErrorGetParamNameW(hError, b); }, &noMemory);
  if (text) KUtilFPrintfW(out, L"param: %s\n", text);
  if (noMemory) KUtilFPrintfW(out, L"not enough memory ...\n");
  std::free(text);

  int32_t external = KErrorGetExternalError(hError);
  if (external) KUtilFPrintfW(out, L"external error: %d\n", external);

  HKError inner = KErrorGetInnerError(hError);
  if (inner) {
    KUtilFPrintfW(out, L" ---> \n");
    // The whole inner report, frames included, comes before the stack trace of this error, so the
    // deepest error's frames print first.
    PrintError(out, inner);
    KUtilFPrintfW(out, L"\n   --- End of inner exception stack trace ---\n");
  }

  text = ReadText([&](KChar* b) { return KErrorGetStackTraceW(hError, b); }, &noMemory);
  if (text) KUtilFPrintfW(out, L"%s\n", text);
  if (noMemory) KUtilFPrintfW(out, L"not enough memory ...\n");
  std::free(text);

  int32_t frames = KErrorGetFrameCount(hError);
  for (int32_t i = 0; i < frames; i++) {
    wchar_t* function = ReadText([&](KChar* b) { return KErrorGetFrameFunctionNameW(hError, i, b); }, &noMemory);
    // Without a function name the frame cannot be shown, and the remaining frames are dropped with
    // it.
    if (!function) {
      if (noMemory) KUtilFPrintfW(out, L"not enough memory ...\n");
      return;
    }
    KUtilFPrintfW(out, L"    at %s", function);
    std::free(function);
    // A frame without a file reads as -1: it prints without the file part.
    wchar_t* file = ReadText([&](KChar* b) { return KErrorGetFrameFileNameW(hError, i, b); }, &noMemory);
    if (noMemory) {
      KUtilFPrintfW(out, L"not enough memory ...\n");
      return;
    }
    if (file) {
      int32_t line = KErrorGetFrameLine(hError, i);
      if (line < 0) {
        std::free(file);
        return;
      }
      KUtilFPrintfW(out, L" in %s:line %d\n", file, line);
      std::free(file);
    } else {
      KUtilFPrintfW(out, L"\n");
    }
  }
}

void PrintErrorCode(FILE* out, KResult code) {
  HKError last = KErrorGetLast();
  // The last error may stem from another call, so its details are used only when its code is the
  // one asked about; otherwise the default message of the code has to do.
  if (last && KErrorGetCode(last) == code) {
    PrintError(out, last);
    return;
  }
  bool noMemory = false;
  wchar_t* text = ReadText([&](KChar* b) { return KErrorGetDefaultMessageW(code, b); }, &noMemory);
  if (noMemory) KUtilFPrintfW(out, L"not enough memory ...\n");
  KUtilFPrintfW(out, L"error code: %d\n", code);
  if (text) KUtilFPrintfW(out, L"error description: %s\n", text);
  std::free(text);
}

}  // namespace UtilOutput
}  // namespace Kestrel

extern "C" {

// Either output pointer may be NULL. A time before the epoch is refused, and both outputs are then
// left as they were.
KResult KUtilDateTimeToTime(KDateTime dateTime, time_t* pTime, int32_t* pMilliseconds) {
  int64_t diff = dateTime - K_DATE_TIME_EPOCH_TICKS;
  if (diff < 0) return K_E_OVERFLOW;
  int64_t seconds = diff / K_TICKS_PER_SECOND;
  int64_t rest = diff % K_TICKS_PER_SECOND;
  int32_t ms = static_cast<int32_t>(rest / K_TICKS_PER_MILLISECOND) + (rest % K_TICKS_PER_MILLISECOND >= 5000 ? 1 : 0);
  // Rounding can carry: 999 whole milliseconds with 5000 or more ticks left over become 1000,
  // which must turn into 0 and one more second.
  if (ms == 1000) {
    ms = 0;
    seconds++;
  }
  if (pTime) *pTime = static_cast<time_t>(seconds);
  if (pMilliseconds) *pMilliseconds = ms;
  return K_OK;
}

int KUtilVFPrintfW(FILE* stream, const wchar_t* format, va_list args) {
  if (!stream || !format) return -1;
  size_t n = std::wcslen(format);
  // The worst growth is "%s" to "%ls", two characters to three, so double the length plus the
  // terminator holds any result.
  wchar_t* rewritten = static_cast<wchar_t*>(std::malloc((2 * n + 2) * sizeof(wchar_t)));
  if (!rewritten) {
    std::fputws(L"Out of memmory", stderr);
    return -1;
  }
  RewriteFormat(format, rewritten);
  int r = std::vfwprintf(stream, rewritten, args);
  std::free(rewritten);
  return r;
}

int KUtilPrintfW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int r = KUtilVFPrintfW(stdout, format, args);
  va_end(args);
  return r;
}

int KUtilFPrintfW(FILE* stream, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int r = KUtilVFPrintfW(stream, format, args);
  va_end(args);
  return r;
}

FILE* KUtilFOpenW(const wchar_t* fileName, const wchar_t* mode) {
  char name[kNameBuffer];
  char narrowMode[kNameBuffer];
  if (!ToMultibyte(fileName, name) || !ToMultibyte(mode, narrowMode)) return nullptr;
  return std::fopen(name, narrowMode);
}

int KUtilSleep(unsigned int milliseconds) {
  // 2500 ms splits into 2 s and 500000000 ns; tv_nsec must stay below one second. A signal ends
  // nanosleep early, and the loop then waits only for the time left.
  struct timespec wait = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  struct timespec left = {};
  while (nanosleep(&wait, &left) != 0 && errno == EINTR) wait = left;
  return 1;
}

void KUtilPrintError(HKError hError) { Kestrel::UtilOutput::PrintError(stderr, hError); }

void KUtilPrintErrorCode(KResult code) { Kestrel::UtilOutput::PrintErrorCode(stderr, code); }

// The code is the single argument of format, which may therefore hold one integer conversion.
void KUtilPrintErrorEx(const wchar_t* format, KResult code) {
  KUtilFPrintfW(stderr, format, code);
  KUtilFPrintfW(stderr, L"\n");
  KUtilPrintErrorCode(code);
}

void KUtilTutorialStart(const wchar_t* title, const wchar_t* description, const wchar_t* version,
                        const wchar_t* copyright) {
  KUtilPrintfW(L"%s tutorial\n", title);
  KUtilPrintfW(L"description: %s\n", description);
  KUtilPrintfW(L"version: %s\n", version);
  KUtilPrintfW(L"copyright: %s\n\n", copyright);
  // KUtilTutorialEnd undoes this, so the two are called as a pair.
  KCoreInitialize();
}

void KUtilTutorialEnd(void) { KCoreUninitialize(); }

wchar_t* KUtilDateTimeToString(KDateTime dateTime) {
  time_t seconds = 0;
  int32_t ms = 0;
  if (KUtilDateTimeToTime(dateTime, &seconds, &ms) < 0) return nullptr;
  const size_t kChars = 256;
  wchar_t* block = static_cast<wchar_t*>(std::malloc(kChars * sizeof(wchar_t)));
  if (!block) return nullptr;
  wchar_t format[64];
  // Milliseconds in three digits, so that the texts sort and read as times.
  std::swprintf(format, 64, L"%%Y-%%m-%%d %%H:%%M:%%S:%03ld", static_cast<long>(ms));
  struct tm local = {};
  if (!localtime_r(&seconds, &local)) {
    std::free(block);
    return nullptr;
  }
  if (std::wcsftime(block, kChars, format, &local) == 0) block[0] = 0;
  return block;
}

// An existing file is emptied on opening, so a failure can leave it partly written. With size 0
// the buffer is not touched and an empty file results.
KBool KUtilWriteFile(const wchar_t* fileName, const void* buffer, size_t size) {
  FILE* f = KUtilFOpenW(fileName, L"wb");
  if (!f) return K_FALSE;
  size_t written = size ? std::fwrite(buffer, 1, size, f) : 0;
  // Buffered data reaches the disk at close: a failed close is a failed write.
  bool closed = std::fclose(f) == 0;
  return written == size && closed ? K_TRUE : K_FALSE;
}

void* KUtilReadFile(const wchar_t* fileName, size_t* pSize) {
  FILE* f = KUtilFOpenW(fileName, L"rb");
  if (!f) return nullptr;
  void* block = nullptr;
  off_t size = -1;
  if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
  if (size >= 0 && fseeko(f, 0, SEEK_SET) == 0) {
    // An empty file still gets a block of one byte, because NULL means failure to the caller.
    // *pSize is set only on success.
    block = std::malloc(size ? static_cast<size_t>(size) : 1);
    if (block && std::fread(block, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
      std::free(block);
      block = nullptr;
    }
  }
  std::fclose(f);
  if (block && pSize) *pSize = static_cast<size_t>(size);
  return block;
}

}  // extern "C"
