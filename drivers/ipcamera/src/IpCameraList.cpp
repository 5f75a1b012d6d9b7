/*
 * Finds, checks and parses the camera list. Opening walks the search paths and takes the first
 * file whose open descriptor passes the ownership and mode checks; the guarded variants then scan
 * a list that others can read for secrets and rewind it for the caller. IpCameraListReadLine then
 * turns one line per call into a URL and its fields, and both the scan and the callers use it. The
 * search override is the only state shared between calls and has its own mutex.
 */
#include "IpCameraList.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "KError.h"
#include "KFlat.h"
#include "RtspNet.h"

using Kestrel::Flat::Fail;

namespace {

std::mutex gSearchMutex;
// NULL means the usual places; an override, even an empty one, replaces them all. Guarded by
// gSearchMutex.
std::vector<std::string>* gSearchOverride = nullptr;

std::vector<std::string> SearchPaths(const char* fileName, const char* folder) {
  std::lock_guard<std::mutex> lock(gSearchMutex);
  if (gSearchOverride) return *gSearchOverride;
  std::vector<std::string> paths = {fileName};
  const char* home = getenv("HOME");
  // An unset or empty HOME drops this place; the search goes on with /etc.
  if (home && home[0]) paths.push_back(std::string(home) + "/." + folder + "/" + fileName);
  paths.push_back(std::string("/etc/") + fileName);
  return paths;
}

bool Trusted(int fd) {
  // Judged on the open descriptor: the name may be made to point elsewhere meanwhile.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return st.st_uid == 0 || st.st_uid == geteuid();
}

// Reads up to and including the next LF; false at the end. Sets *tooLong when the line
// holds more than IP_CAMERA_LIST_LINE_CHARS characters before its line end (LF or CR
// LF), having consumed the whole of it.
bool ReadRawLine(FILE* file, char* buffer, size_t size, bool* tooLong) {
  *tooLong = false;
  if (!fgets(buffer, (int)size, file)) return false;
  size_t n = strlen(buffer);
  // No LF although the file goes on: the buffer was too small for the line. A last line without LF
  // sets the end-of-file flag and is measured below instead.
  if (n > 0 && buffer[n - 1] != '\n' && !feof(file)) {
    *tooLong = true;
    int c;
    // Swallows the rest of the line, so the next call starts at a new line and line numbers stay
    // right.
    while ((c = fgetc(file)) != EOF && c != '\n') {
    }
    return true;
  }
  *tooLong = strcspn(buffer, "\r\n") > IP_CAMERA_LIST_LINE_CHARS;
  return true;
}

// The first trusted list of the search and its path, or NULL.
FILE* OpenFirstTrusted(const char* fileName, const char* folder, std::string* foundPath) {
  for (const std::string& path : SearchPaths(fileName, folder)) {
    // Not blocking: a FIFO would hold the open until someone writes to it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    // A missing file and a symbolic link, which O_NOFOLLOW refuses, both lead on to the next
    // place.
    if (fd < 0) continue;
    int flags = fcntl(fd, F_GETFL);
    // Non-blocking mode was only for the open; it is taken off again so that later reads are
    // ordinary ones.
    if (!Trusted(fd) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      close(fd);
      continue;
    }
    FILE* file = fdopen(fd, "r");
    if (!file) {
      // A failed fdopen leaves the descriptor with this function; after a successful one, the
      // caller's fclose closes it.
      close(fd);
      continue;
    }
    *foundPath = path;
    return file;
  }
  return nullptr;
}

bool AnyLineHoldsSecret(FILE* file, const char* required, size_t urlBytes, IpCameraSecretProc holdsSecret) {
  IpCameraListLine* line = static_cast<IpCameraListLine*>(malloc(sizeof(IpCameraListLine)));
  bool found = !line;  // without memory to look, the list counts as holding one
  // Stops at the end of the file or at the first secret. Refused lines return a negative code and
  // are passed over; each call consumes a line, so the loop ends.
  for (KResult r; line && !found && (r = IpCameraListReadLine(file, required, urlBytes, line)) != 0;)
    found = r > 0 && holdsSecret(line);
  // The last line read may hold a password, so it is wiped before the memory is given back.
  if (line) explicit_bzero(line, sizeof *line);
  free(line);
  // The caller reads the list from its first line, so the scan must not leave the position moved.
  rewind(file);
  return found;
}

KResult RefuseOpenList(const std::string& path, mode_t mode) {
  char text[1400];
  snprintf(text, sizeof text,
           "Permissions %04o for '%s' are too open: a camera list that holds passwords must not be readable by "
           "group or others, so it is not used (chmod 600 makes it private)",
           (unsigned)(mode & 07777), path.c_str());
  fprintf(stderr, "%s\n", text);
  std::wstring wide;
  // Goes through unsigned char so that a path byte above 127 does not become a negative character.
  for (const char* p = text; *p; ++p) wide += (wchar_t)(unsigned char)*p;
  return Fail(K_E_FAILED, wide.c_str());
}

}  // namespace

KResult IpCameraListOpen(const char* fileName, const char* folder, FILE** pFile) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pFile);
    *pFile = nullptr;
    K_CHECK_NOT_NULL(fileName);
    K_CHECK_NOT_NULL(folder);
    std::string path;
    *pFile = OpenFirstTrusted(fileName, folder, &path);
    return *pFile ? K_OK : Fail(K_E_FAILED, L"No camera list found");
  });
}

KResult IpCameraListOpenGuarded(const char* fileName, const char* folder, const char* required, size_t urlBytes,
                                IpCameraSecretProc holdsSecret, FILE** pFile) {
  return IpCameraListOpenGuardedWithPath(fileName, folder, required, urlBytes, holdsSecret, pFile, nullptr);
}

KResult IpCameraListOpenGuardedWithPath(const char* fileName, const char* folder, const char* required,
                                        size_t urlBytes, IpCameraSecretProc holdsSecret, FILE** pFile, char** pPath) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pFile);
    *pFile = nullptr;
    if (pPath) *pPath = nullptr;
    K_CHECK_NOT_NULL(fileName);
    K_CHECK_NOT_NULL(folder);
    K_CHECK_NOT_NULL(required);
    std::string path;
    FILE* file = OpenFirstTrusted(fileName, folder, &path);
    if (!file) return Fail(K_E_FAILED, L"No camera list found");
    struct stat st;
    // A failed fstat counts as readable by others, so doubt leads to the scan rather than past it.
    bool readableByOthers = fstat(fileno(file), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH));
    // The order saves work: the file is scanned only when there is a callback to ask and others
    // can read the list.
    if (holdsSecret && readableByOthers && AnyLineHoldsSecret(file, required, urlBytes, holdsSecret)) {
      fclose(file);
      return RefuseOpenList(path, st.st_mode);
    }
    if (pPath && !(*pPath = strdup(path.c_str()))) {
      // The caller gets either both the file and its path or neither, so the file is closed when
      // the path cannot be copied.
      fclose(file);
      return Fail(K_E_OUT_OF_MEMORY);
    }
    *pFile = file;
    return K_OK;
  });
}

void IpCameraListSetSearchPaths(const char* const* paths, int32_t count) {
  std::lock_guard<std::mutex> lock(gSearchMutex);
  delete gSearchOverride;
  gSearchOverride = nullptr;
  // NULL has just restored the usual places; a non-NULL array with count 0 instead leaves nowhere
  // to search.
  if (!paths) return;
  gSearchOverride = new std::vector<std::string>();
  for (int32_t i = 0; i < count; i++) gSearchOverride->push_back(paths[i]);
}

KResult IpCameraListReadLine(FILE* file, const char* required, size_t urlBytes, IpCameraListLine* pLine) {
  if (!file || !required || !pLine) return Kestrel::Flat::FailNull(L"file");
  // Fields missing from the line thus read as empty strings. After a negative result the record
  // may be partly filled, so use it only when 1 is returned.
  memset(pLine, 0, sizeof *pLine);
  char line[IP_CAMERA_LIST_LINE_CHARS + 3];  // the characters, CR, LF and the end
  bool tooLong = false;
  if (!ReadRawLine(file, line, sizeof line, &tooLong)) return 0;
  auto invalid = [] { return Fail(-10, L"Config file contains invalid URL"); };
  auto overlong = [](const std::wstring& what, size_t chars) {
    return Fail(K_E_OVERFLOW, (what + L" is longer than " + std::to_wstring(chars) + L" characters").c_str());
  };
  if (tooLong) return overlong(L"The line", IP_CAMERA_LIST_LINE_CHARS);
  line[strcspn(line, "\r\n")] = '\0';
  // Fields: the URL, then up to four values, separated by runs of blanks or tabs.
  char* cursor = line;
  char* fields[1 + IP_CAMERA_LIST_FIELDS] = {};
  for (int i = 0; i <= IP_CAMERA_LIST_FIELDS; i++) {
    if (i > 0) cursor += strspn(cursor, " \t");
    if (!*cursor && i > 0) break;
    fields[i] = cursor;
    cursor += strcspn(cursor, " \t");
    if (*cursor) *cursor++ = '\0';
  }
  char* url = fields[0];
  size_t length = strlen(url);
  if (length > 0 && url[length - 1] == '/') url[--length] = '\0';
  if (!strstr(url, required)) return invalid();
  // With urlBytes 1024, 1023 characters still pass, leaving room for the terminator. The trailing
  // '/' is already gone and does not count.
  if (length >= urlBytes) return overlong(L"The URL", urlBytes - 1);
  memcpy(pLine->Url, url, length + 1);
  for (int i = 0; i < IP_CAMERA_LIST_FIELDS; i++) {
    const char* value = fields[i + 1];
    if (!value) break;
    if (strlen(value) >= IP_CAMERA_LIST_FIELD_BYTES)
      return overlong(L"A field after the URL", IP_CAMERA_LIST_FIELD_BYTES - 1);
    strcpy(pLine->Fields[i], value);
  }
  return 1;
}

void IpCameraListReportLeftOut(const char* path, int32_t lineNumber) {
  HKError last = KErrorGetLast();
  // The first call, without a buffer, asks for the length; the second fills a string with room for
  // the terminator, which the resize then cuts off.
  KResult n = last ? KErrorGetMessageA(last, nullptr) : -1;
  std::string cause(n > 0 ? (size_t)n + 1 : 0, '\0');  // with its terminator
  if (n > 0) KErrorGetMessageA(last, &cause[0]);
  cause.resize(strlen(cause.c_str()));
  // The cause follows a colon, so "The line is longer" becomes "the line is longer". Only ASCII
  // capitals are changed.
  if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z') cause[0] = (char)(cause[0] - 'A' + 'a');
  fprintf(stderr, "Camera list '%s', line %d, is left out: %s\n", path ? path : "", (int)lineNumber, cause.c_str());
}

void IpCameraUrlForDisplay(const char* url, char* buffer, size_t bufferBytes) {
  if (!buffer || bufferBytes == 0) return;
  buffer[0] = '\0';
  if (!url) return;
  // Too small a buffer cuts the URL but still ends it with a terminator; a NULL url leaves the
  // buffer empty.
  snprintf(buffer, bufferBytes, "%s", Kestrel::Rtsp::UrlWithoutUserInfo(url).c_str());
}

KBool IpCameraUrlHoldsPassword(const IpCameraListLine* line) {
  Kestrel::Rtsp::UrlAuthority authority;
  bool holds = Kestrel::Rtsp::ParseUrlAuthority(line->Url, &authority) && !authority.Password.empty();
  // The parsed copy of the password is wiped before its memory is released, even when parsing
  // failed after filling it in.
  if (!authority.Password.empty()) explicit_bzero(&authority.Password[0], authority.Password.size());
  return holds ? K_TRUE : K_FALSE;
}
