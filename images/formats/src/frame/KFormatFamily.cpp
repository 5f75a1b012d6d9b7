#include "KFormatFamily.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "KString.h"

namespace Kestrel {
namespace Formats {

namespace {

// A name beside the target that no other save of this process uses at the same time.
std::string TemporaryNameFor(const char* target) {
  static std::atomic<unsigned> counter{0};
  return std::string(target) + ".~" + std::to_string((long)getpid()) + "." + std::to_string(counter++) + ".tmp";
}

}  // namespace

KResult WriteFileReplacingA(const char* szFileName, KResult (*encode)(HKStream, void*), void* context) {
  HKStream hStream = nullptr;
  if (!szFileName) return KFileStreamCreateA(szFileName, kfmCreate, &hStream);  // the constructor's own refusal
  std::string temporary = TemporaryNameFor(szFileName);
  K_TRY(KFileStreamCreateA(temporary.c_str(), kfmCreate, &hStream));
  KResult r = encode(hStream, context);
  if (r >= 0) r = KStreamFlush(hStream);
  if (r >= 0) r = KStreamClose(hStream);
  KObjectFree(hStream);
  if (r >= 0 && std::rename(temporary.c_str(), szFileName) != 0)
    r = ::Kestrel::Flat::FailErrno(errno, szFileName, "rename");
  if (r < 0) std::remove(temporary.c_str());
  return r;
}

KResult WriteFileReplacingW(const KChar* szFileName, KResult (*encode)(HKStream, void*), void* context) {
  HKStream hStream = nullptr;
  if (!szFileName) return KFileStreamCreateW(szFileName, kfmCreate, &hStream);
  // The same narrow form of the name that the file stream itself would open.
  char* narrow = nullptr;
  K_TRY(KStringDuplicateWToA(szFileName, &narrow));
  KResult r = WriteFileReplacingA(narrow, encode, context);
  KFree(narrow);
  return r;
}

}  // namespace Formats
}  // namespace Kestrel
