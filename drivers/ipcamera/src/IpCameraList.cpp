#include "IpCameraList.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "KFlat.h"

using Kestrel::Flat::Fail;

namespace {

std::mutex gSearchMutex;
std::vector<std::string>* gSearchOverride = nullptr;

std::vector<std::string> SearchPaths(const char* fileName, const char* folder) {
  std::lock_guard<std::mutex> lock(gSearchMutex);
  if (gSearchOverride) return *gSearchOverride;
  std::vector<std::string> paths = {fileName};
  const char* home = getenv("HOME");
  if (home && home[0]) paths.push_back(std::string(home) + "/." + folder + "/" + fileName);
  paths.push_back(std::string("/etc/") + fileName);
  return paths;
}

bool Trusted(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return st.st_uid == 0 || st.st_uid == geteuid();
}

// Reads up to and including the next LF; false at the end. Sets *tooLong when the line
// ran past the bound, having consumed the whole of it.
bool ReadRawLine(FILE* file, char* buffer, size_t size, bool* tooLong) {
  *tooLong = false;
  if (!fgets(buffer, (int)size, file)) return false;
  size_t n = strlen(buffer);
  if (n == size - 1 && buffer[n - 1] != '\n' && !feof(file)) {
    *tooLong = true;
    int c;
    while ((c = fgetc(file)) != EOF && c != '\n') {
    }
  }
  return true;
}

}  // namespace

KResult IpCameraListOpen(const char* fileName, const char* folder, FILE** pFile) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pFile);
    *pFile = nullptr;
    K_CHECK_NOT_NULL(fileName);
    K_CHECK_NOT_NULL(folder);
    for (const std::string& path : SearchPaths(fileName, folder)) {
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      if (!Trusted(fd)) {
        close(fd);
        continue;
      }
      FILE* file = fdopen(fd, "r");
      if (!file) {
        close(fd);
        continue;
      }
      *pFile = file;
      return K_OK;
    }
    return Fail(K_E_FAILED, L"No camera list found");
  });
}

void IpCameraListSetSearchPaths(const char* const* paths, int32_t count) {
  std::lock_guard<std::mutex> lock(gSearchMutex);
  delete gSearchOverride;
  gSearchOverride = nullptr;
  if (!paths) return;
  gSearchOverride = new std::vector<std::string>();
  for (int32_t i = 0; i < count; i++) gSearchOverride->push_back(paths[i]);
}

KResult IpCameraListReadLine(FILE* file, const char* required, size_t urlBytes, IpCameraListLine* pLine) {
  if (!file || !required || !pLine) return Kestrel::Flat::FailNull(L"file");
  memset(pLine, 0, sizeof *pLine);
  char line[IP_CAMERA_LIST_LINE_CHARS + 2];
  bool tooLong = false;
  if (!ReadRawLine(file, line, sizeof line, &tooLong)) return 0;
  auto invalid = [] { return Fail(-10, L"Config file contains invalid URL"); };
  if (tooLong) return invalid();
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
  if (!strstr(url, required) || length >= urlBytes) return invalid();
  memcpy(pLine->Url, url, length + 1);
  for (int i = 0; i < IP_CAMERA_LIST_FIELDS; i++) {
    const char* value = fields[i + 1];
    if (!value) break;
    // A value that would be cut is refused like the URL: a cut password or channel
    // is not the one written.
    if (strlen(value) >= IP_CAMERA_LIST_FIELD_BYTES) return invalid();
    strcpy(pLine->Fields[i], value);
  }
  return 1;
}

void IpCameraUrlForDisplay(const char* url, char* buffer, size_t bufferBytes) {
  if (!buffer || bufferBytes == 0) return;
  buffer[0] = '\0';
  if (!url) return;
  std::string text = url;
  size_t scheme = text.find("://");
  size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  size_t pathStart = text.find('/', hostStart);
  size_t at = text.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
  if (at != std::string::npos && at >= hostStart) text.erase(hostStart, at + 1 - hostStart);
  snprintf(buffer, bufferBytes, "%s", text.c_str());
}
