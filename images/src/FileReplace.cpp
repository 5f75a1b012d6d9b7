#include "KFileReplace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "KFileStream.h"
#include "KFlat.h"
#include "KMemory.h"
#include "KString.h"
#include "RegularFile.h"

namespace Kestrel {
namespace Images {

namespace {

// Where a dangling symbolic link points: the name at the end of its chain, each
// relative destination taken from the folder of the link that holds it. 0, or the
// errno that keeps the end from being known (ELOOP for a chain that loops).
int DanglingDestination(std::string path, std::string* pDestination) {
  for (int hop = 0; hop < 40; ++hop) {  // the kernel's own bound before ELOOP
    struct stat st;
    const bool found = lstat(path.c_str(), &st) == 0;
    if (!found && errno != ENOENT) return errno;
    if (!found || !S_ISLNK(st.st_mode)) {  // missing, or made since realpath looked
      *pDestination = path;
      return 0;
    }
    char destination[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), destination, sizeof destination - 1);
    if (length <= 0) return length < 0 ? errno : ENOENT;
    const std::string next(destination, (size_t)length);
    const size_t slash = path.rfind('/');
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return ELOOP;
}

// A symbolic link keeps pointing at the saved file: the file it names is replaced,
// or, for a link to a name that does not exist yet, made there, as creating a file
// through a link does. A link whose destination cannot be known (a loop of links, a
// folder on the way that cannot be searched) is refused rather than replaced by the
// saved file: 0, or the errno that says why.
int ResolveTarget(const char* szPath, std::string* pTarget) {
  *pTarget = szPath;
  struct stat st;
  if (lstat(szPath, &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
  if (char* real = realpath(szPath, nullptr)) {
    *pTarget = real;
    free(real);
    return 0;
  }
  if (errno != ENOENT) return errno;
  return DanglingDestination(szPath, pTarget);
}

// Gives the new file what the replaced one had: its permission bits, and its owner
// and group where the process may set them (a user may keep the group of a file
// they own when they belong to it; only a privileged process can keep the owner).
void CopyOwnership(int fd, const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return;
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    if (fchown(fd, (uid_t)-1, st.st_gid) != 0) {
      // Neither is allowed: the file belongs to whoever saves it, as a new file would.
    }
  }
  fchmod(fd, st.st_mode & 07777);  // after fchown, which may clear set-id bits
}

// Creates a new file beside the target, exclusively, with the mode a new file would get
// (the umask applies) or, when the target exists, the target's permissions and
// ownership. Its name does not grow with the target's: any legal target name leaves
// room for it in the folder.
int CreateTemporary(const std::string& target, std::string* pName) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  static std::atomic<unsigned> counter{0};  // saves may run on several threads at once
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long serial = counter.fetch_add(1) + 1;
    const unsigned long tag = (unsigned long)now.tv_nsec ^ ((unsigned long)getpid() << 20) ^ (serial * 2654435761u);
    char leaf[32];
    snprintf(leaf, sizeof leaf, ".ksave-%08lx.tmp", tag & 0xFFFFFFFFul);
    std::string name = folder + leaf;
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      CopyOwnership(fd, target);
      *pName = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// What stands at the target may be replaced: a regular file, or nothing yet. A FIFO,
// a device or a socket (named directly or through links) is refused: the rename would
// put a regular file in its place, for every program that uses it (a link to /dev/null
// would take /dev/null from the whole system). A folder and the errors of looking are
// left to the steps that meet them, which report them as they always did.
int RefuseNonRegular(const std::string& target) {
  return RegularFileError(target.c_str()) == ENXIO ? ENXIO : 0;
}

// An existing file the caller may not write is not replaced: the rename needs only the
// folder's permission, and would otherwise take a read-only file (another user's among
// them) from its owner. Judged as the caller's own open for writing would be, by its
// effective ids: a privileged caller, for whom the file is writable, replaces it as
// before. A missing file, and the other errors of looking, are left to the steps that
// meet them.
int RefuseUnwritable(const std::string& target) {
  return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES ? EACCES : 0;
}

// Why the temporary file could not be made: the errno's own record, except for the
// file name's own faults and a refused write, which the system's texts ("Too many
// levels of symbolic links", "No such device or address", "Permission denied") name
// less plainly, and without the parameter they concern.
KResult FailBegin(int error, const char* szPath) {
  const KChar* cause = error == ELOOP    ? L"The file name leads through too many symbolic links"
                       : error == ENXIO  ? L"The name is not a regular file"
                       : error == EACCES ? L"Permission to write the file was denied"
                                         : nullptr;
  if (!cause) return Flat::FailErrno(error, szPath, "open");
  return Flat::Fail(KResultFromErrno(error, K_FALSE, nullptr, nullptr), cause, L"szFileName");
}

}  // namespace

int BeginReplacement(const char* szPath, PendingReplacement* pending) {
  if (!szPath) return EINVAL;
  pending->Temporary.clear();
  pending->Fd = -1;
  // The node the name leads to is judged before its links are resolved by their text: a
  // link into /proc/self/fd (/dev/stdout among them) to a pipe or a socket reads
  // "pipe:[123]", which names no file and would pass for a dangling link.
  if (int error = RefuseNonRegular(szPath)) return error;
  if (int error = ResolveTarget(szPath, &pending->Target)) return error;
  if (int error = RefuseNonRegular(pending->Target)) return error;
  if (int error = RefuseUnwritable(pending->Target)) return error;
  pending->Fd = CreateTemporary(pending->Target, &pending->Temporary);
  return pending->Fd < 0 ? errno : 0;
}

int CommitReplacement(PendingReplacement* pending, const char** pStep) {
  const char* ignored;
  const char*& step = pStep ? *pStep : ignored;
  step = "rename";
  if (pending->Temporary.empty()) return EINVAL;
  int error = 0;
  // The data must be on disk before the rename makes it the file's content.
  if (fsync(pending->Fd) != 0) {
    error = errno;
    step = "fsync";
  }
  if (close(pending->Fd) != 0 && !error) {
    error = errno;
    step = "close";
  }
  pending->Fd = -1;
  if (!error && rename(pending->Temporary.c_str(), pending->Target.c_str()) != 0) error = errno;
  if (error) unlink(pending->Temporary.c_str());
  pending->Temporary.clear();
  return error;
}

void AbandonReplacement(PendingReplacement* pending) {
  if (pending->Fd >= 0) close(pending->Fd);
  pending->Fd = -1;
  if (!pending->Temporary.empty()) unlink(pending->Temporary.c_str());
  pending->Temporary.clear();
}

KResult ReplaceFile(const char* szPath, WriteStreamProc write, void* context) {
  if (!szPath) return Flat::FailNull(L"szFileName");
  PendingReplacement pending;
  if (int error = BeginReplacement(szPath, &pending)) return FailBegin(error, szPath);
  FILE* file = fdopen(pending.Fd, "w+b");
  if (!file) {
    const int e = errno;
    AbandonReplacement(&pending);
    return Flat::FailErrno(e, szPath, "fdopen");
  }
  HKStream hStream = nullptr;
  KResult r = KFileStreamCreateFromHandle(file, kfaReadWrite, K_TRUE, &hStream);
  pending.Fd = -1;  // the file's now
  if (r < 0) {
    fclose(file);
    AbandonReplacement(&pending);
    return r;
  }
  r = write(context, hStream);
  if (r >= 0 && fflush(file) != 0) r = Flat::FailErrno(errno, szPath, "fsync");
  // A descriptor of its own for the commit, which syncs and closes it after the stream closed the file.
  if (r >= 0 && (pending.Fd = dup(fileno(file))) < 0) r = Flat::FailErrno(errno, szPath, "fsync");
  KObjectFree(hStream);
  if (r < 0) {
    AbandonReplacement(&pending);
    return r;
  }
  const char* step = nullptr;
  if (int error = CommitReplacement(&pending, &step)) return Flat::FailErrno(error, szPath, step);
  return K_OK;
}

KResult ReplaceFileW(const KChar* szPath, WriteStreamProc write, void* context) {
  if (!szPath) return Flat::FailNull(L"szFileName");
  char* narrow = nullptr;
  K_TRY(KStringDuplicateWToA(szPath, &narrow));
  KResult r = ReplaceFile(narrow, write, context);
  KFree(narrow);
  return r;
}

}  // namespace Images
}  // namespace Kestrel
