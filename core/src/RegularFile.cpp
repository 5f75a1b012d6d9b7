/*
 * Sorts a name by its stat mode into regular file or errno value, without opening it.
 */
#include "RegularFile.h"

#include <errno.h>
#include <sys/stat.h>

namespace Kestrel {

int RegularFileError(const char* name) {
  struct stat info;
  if (!name || !*name) return ENOENT;
  if (stat(name, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return S_ISREG(info.st_mode) ? 0 : ENXIO;
}

}  // namespace Kestrel
