#include "KFileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KFlat.h"
#include "KMemory.h"
#include "KString.h"
#include "StreamCheck.h"

using namespace Kestrel;
using namespace Kestrel::StreamCheck;

namespace {

enum { kNoAccess = 0, kReadAccess = 1, kWriteAccess = 2 };

KFileStream* AsFile(HKStream h) { return reinterpret_cast<KFileStream*>(h); }

// The standard path after a failed C-library call on an open file.
KResult FailCall(const char* functionName) { return Flat::FailErrno(errno, nullptr, functionName); }

// stdio forbids a read right after a write (and a write right after a read) on one
// handle without a positioning call in between; a seek to the current position is
// the cheapest one and keeps both directions usable on one stream.
KResult SwitchTo(KFileStream* f, int32_t access) {
  if (f->LastAccess != kNoAccess && f->LastAccess != access) {
    if (fseeko64(f->Handle, 0, SEEK_CUR) != 0) return FailCall("fseeko64");
  }
  f->LastAccess = access;
  return K_OK;
}

KResult FileClose(HKStream h) {
  KFileStream* f = AsFile(h);
  // Nobody reads this result, so a failing fclose is not recorded as the last error.
  KResult r = K_OK;
  if (f->OwnsHandle && f->Handle && fclose(f->Handle) != 0) r = K_E_IO;
  f->Handle = nullptr;
  f->Stream.IsOpen = K_FALSE;
  return r;
}

void FileReleaseData(HKStream) {}

KResult FileFlush(HKStream h) {
  if (fflush(AsFile(h)->Handle) != 0) return FailCall("fflush");
  return K_OK;
}

KResult FileGetLength(HKStream h, int64_t* pValue) {
  KFileStream* f = AsFile(h);
  // Bytes still in the stdio buffer belong to the file's length as the caller sees it.
  if (f->Stream.CanWrite) K_TRY(FileFlush(h));
  struct stat64 st;
  if (fstat64(fileno(f->Handle), &st) != 0) return FailCall("fstat64");
  *pValue = st.st_size;
  return K_OK;
}

KResult FileSetLength(HKStream, int64_t) {
  return Flat::Fail(K_E_NOT_SUPPORTED, L"Length set operation is not supported", nullptr);
}

KResult FileGetPosition(HKStream h, int64_t* pValue) {
  off64_t position = ftello64(AsFile(h)->Handle);
  if (position == -1) return FailCall("ftello64");
  *pValue = position;
  return K_OK;
}

KResult FileSeekTo(KFileStream* f, int64_t offset, int whence) {
  if (fseeko64(f->Handle, offset, whence) != 0) return FailCall("fseeko64");
  f->LastAccess = kNoAccess;
  return K_OK;
}

KResult FileSetPosition(HKStream h, int64_t value) { return FileSeekTo(AsFile(h), value, SEEK_SET); }

KResult FileSeek(HKStream h, int64_t offset, KSeekOrigin origin) {
  int whence = origin == ksoBegin ? SEEK_SET : (origin == ksoEnd ? SEEK_END : SEEK_CUR);
  return FileSeekTo(AsFile(h), offset, whence);
}

KResult FileReadByte(HKStream h, int32_t* pValue) {
  KFileStream* f = AsFile(h);
  K_TRY(SwitchTo(f, kReadAccess));
  clearerr(f->Handle);
  errno = 0;
  int c = getc(f->Handle);
  if (c == EOF) {
    if (ferror(f->Handle)) return Flat::Fail(K_E_IO, L"Can not read a byte from the file", nullptr);
    if (!feof(f->Handle)) return FailCall("getc");
  }
  *pValue = c == EOF ? -1 : c;
  return K_OK;
}

KResult FileRead(HKStream h, void* pBuffer, uint32_t count, uint32_t* pCountRead) {
  KFileStream* f = AsFile(h);
  *pCountRead = 0;
  if (count == 0) return K_OK;
  K_TRY(SwitchTo(f, kReadAccess));
  clearerr(f->Handle);
  errno = 0;
  size_t n = fread(pBuffer, 1, count, f->Handle);
  if (n < count) {
    if (ferror(f->Handle)) return Flat::Fail(K_E_IO, L"Can not read from the file", nullptr);
    if (!feof(f->Handle)) return FailCall("fread");
  }
  *pCountRead = static_cast<uint32_t>(n);
  return K_OK;
}

KResult FileWriteByte(HKStream h, uint8_t value) {
  KFileStream* f = AsFile(h);
  K_TRY(SwitchTo(f, kWriteAccess));
  clearerr(f->Handle);
  if (fputc(value, f->Handle) == EOF) {
    if (ferror(f->Handle)) return Flat::Fail(K_E_IO, L"Can not write byte to the file", nullptr);
    return FailCall("fputc");
  }
  return K_OK;
}

KResult FileWrite(HKStream h, const void* pBuffer, uint32_t count) {
  KFileStream* f = AsFile(h);
  if (count == 0) return K_OK;
  K_TRY(SwitchTo(f, kWriteAccess));
  clearerr(f->Handle);
  if (fwrite(pBuffer, 1, count, f->Handle) < count) {
    if (ferror(f->Handle)) return Flat::Fail(K_E_IO, L"Can not write to the file", nullptr);
    return FailCall("fwrite");
  }
  return K_OK;
}

const KType* StreamBase() { return KStreamTypeOf(); }

const KStreamType kFileStreamType = {
    {L"KFileStream", StreamBase, K_FALSE, sizeof(KFileStream), 0, KStreamFreeInstance, {}, nullptr, {}},
    FileClose, FileReleaseData, FileFlush, FileGetLength, FileSetLength, FileGetPosition, FileSetPosition,
    FileSeek, FileReadByte, FileRead, FileWriteByte, FileWrite};

// Wraps an open file; on failure the file is left to the caller.
KResult Wrap(FILE* file, int access, bool ownsHandle, HKStream* pHStream) {
  HKStream h = nullptr;
  K_TRY(KStreamCreateInstance(&kFileStreamType, access & kfaRead, (access & kfaWrite) != 0, K_TRUE, &h));
  KFileStream* f = AsFile(h);
  f->Handle = file;
  f->OwnsHandle = ownsHandle ? K_TRUE : K_FALSE;
  *pHStream = h;
  return K_OK;
}

KResult FailOpen(const char* path) { return Flat::FailErrno(errno, path, "fopen"); }

// Opens without ever creating: "rb" or "r+b".
FILE* OpenExisting(const char* path, bool write) { return fopen64(path, write ? "r+b" : "rb"); }

// Creates a file that must not exist yet, in one step ("x": O_EXCL), so that no
// other file can appear between a test and the creation and be emptied.
FILE* CreateExclusive(const char* path, bool read) { return fopen64(path, read ? "w+bx" : "wbx"); }

KResult OpenFile(const char* szPath, KFileMode mode, int access, FILE** pFile) {
  const bool read = (access & kfaRead) != 0;
  const bool write = (access & kfaWrite) != 0;
  FILE* file = nullptr;
  switch (mode) {
    case kfmAppend:
      K_CHECK(write, K_E_ARGUMENT, L"mode kfmAppend specified with access kfaRead");
      file = fopen64(szPath, read ? "a+b" : "ab");
      break;
    case kfmCreate:
      // Creating empties the file; a request for read access alone must not do that.
      K_CHECK(write, K_E_ARGUMENT, L"mode kfmCreate specified with access kfaRead");
      file = fopen64(szPath, read ? "w+b" : "wb");
      break;
    case kfmCreateNew:
      file = CreateExclusive(szPath, read);
      if (!file && errno == EEXIST)
        return Flat::Fail(K_E_IO, L"File specified by szPath already exists", nullptr);
      break;
    case kfmOpen:
      file = OpenExisting(szPath, write);
      break;
    case kfmOpenOrCreate:
      // Open, or create exclusively when missing; a file that appears in between is opened, never emptied.
      for (int attempt = 0; attempt < 2 && !file; attempt++) {
        file = OpenExisting(szPath, write);
        if (file || errno != ENOENT) break;
        file = CreateExclusive(szPath, read);
        if (file || errno != EEXIST) break;
      }
      break;
    case kfmTruncate: {
      K_CHECK(access == kfaWrite, K_E_ARGUMENT, L"mode kfmTruncate specified with access other than kfaWrite");
      // Truncate without O_CREAT, so that a missing file is reported and never made.
      int fd = open64(szPath, O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT)
        return Flat::Fail(K_E_IO, L"File specified by szPath does not exists", nullptr);
      if (fd >= 0) {
        file = fdopen(fd, "wb");
        if (!file) {
          int saved = errno;
          close(fd);
          errno = saved;
        }
      }
      break;
    }
  }
  if (!file) return FailOpen(szPath);
  // A directory opens for reading here and fails only at its first read: refuse it
  // now, with the error that opening it for writing gives.
  struct stat64 status;
  if (fstat64(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    fclose(file);
    return Flat::FailErrno(EISDIR, szPath, "fopen");
  }
  *pFile = file;
  return K_OK;
}

// The short forms: write-only for the modes that only write, else read and write.
KFileAccess DefaultAccess(KFileMode mode) {
  return (mode == kfmAppend || mode == kfmTruncate) ? kfaWrite : kfaReadWrite;
}

KFileShare ShareFor(KFileAccess access) { return access == kfaRead ? kfsRead : kfsNone; }

template <class Char, class Narrow>
KResult WithNarrowPath(const Char* szPath, HKStream* pHStream, Narrow call) {
  if (pHStream) *pHStream = nullptr;
  char* path = nullptr;
  if (szPath) K_TRY(KStringDuplicateWToA(szPath, &path));
  KResult r = call(path);
  KFree(path);
  return r;
}

}  // namespace

extern "C" {

const KType* KFileStreamTypeOf(void) { return &kFileStreamType.Type; }

KResult KFileStreamCreateExA(const char* szPath, KFileMode mode, KFileAccess access, KFileShare share,
                             HKStream* pHStream) {
  return Flat::Keep([&]() -> KResult {
    if (pHStream) *pHStream = nullptr;
    K_CHECK_NOT_NULL(szPath);
    K_CHECK_NOT_NULL(pHStream);
    const uint32_t a = static_cast<uint32_t>(access);
    K_CHECK_ARG(a >= 1 && a <= 3, K_E_ARGUMENT, access, L"access is invalid");
    K_CHECK_ARG(static_cast<uint32_t>(share) <= 3, K_E_ARGUMENT, share, L"share is invalid");
    K_CHECK_ARG(static_cast<uint32_t>(mode) <= 5, K_E_ARGUMENT, mode, L"mode is invalid");
    FILE* file = nullptr;
    K_TRY(OpenFile(szPath, mode, static_cast<int>(a), &file));
    KResult r = Wrap(file, static_cast<int>(a), true, pHStream);
    if (r < 0) fclose(file);
    return r;
  });
}

KResult KFileStreamCreateWithAccessA(const char* szPath, KFileMode mode, KFileAccess access,
                                     HKStream* pHStream) {
  return KFileStreamCreateExA(szPath, mode, access, ShareFor(access), pHStream);
}

KResult KFileStreamCreateA(const char* szPath, KFileMode mode, HKStream* pHStream) {
  return KFileStreamCreateExA(szPath, mode, DefaultAccess(mode), kfsNone, pHStream);
}

KResult KFileStreamOpenReadA(const char* szPath, HKStream* pHStream) {
  return KFileStreamCreateExA(szPath, kfmOpen, kfaRead, kfsRead, pHStream);
}

KResult KFileStreamCreateExW(const KChar* szPath, KFileMode mode, KFileAccess access, KFileShare share,
                             HKStream* pHStream) {
  return Flat::Keep([&]() -> KResult {
    return WithNarrowPath(szPath, pHStream, [&](const char* path) {
      return KFileStreamCreateExA(path, mode, access, share, pHStream);
    });
  });
}

KResult KFileStreamCreateWithAccessW(const KChar* szPath, KFileMode mode, KFileAccess access,
                                     HKStream* pHStream) {
  return KFileStreamCreateExW(szPath, mode, access, ShareFor(access), pHStream);
}

KResult KFileStreamCreateW(const KChar* szPath, KFileMode mode, HKStream* pHStream) {
  return KFileStreamCreateExW(szPath, mode, DefaultAccess(mode), kfsNone, pHStream);
}

KResult KFileStreamOpenReadW(const KChar* szPath, HKStream* pHStream) {
  return KFileStreamCreateExW(szPath, kfmOpen, kfaRead, kfsRead, pHStream);
}

KResult KFileStreamCreateFromHandle(FILE* handle, KFileAccess access, KBool ownsHandle, HKStream* pHStream) {
  return Flat::Keep([&]() -> KResult {
    if (pHStream) *pHStream = nullptr;
    K_CHECK_NOT_NULL(handle);
    K_CHECK_NOT_NULL(pHStream);
    const uint32_t a = static_cast<uint32_t>(access);
    K_CHECK_ARG(a >= 1 && a <= 3, K_E_ARGUMENT, access, L"access is invalid");
    return Wrap(handle, static_cast<int>(a), ownsHandle != 0, pHStream);
  });
}

KResult KFileStreamGetHandle(HKStream hStream, FILE** pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KFileStreamTypeOf());
    K_CHECK_NOT_NULL(pValue);
    K_TRY(Open(hStream));
    *pValue = AsFile(hStream)->Handle;
    return K_OK;
  });
}

}  // extern "C"
