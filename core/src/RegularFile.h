// Whether a name is a regular file, for the libraries that read or replace files by
// name: a FIFO, a device or a socket is refused before anything opens it.
#pragma once

namespace Kestrel {

// 0 when the name (its links followed) is a regular file, else why not: the stat error
// (ENOENT, EACCES, ELOOP, ...), EISDIR for a directory or ENXIO for any other kind. It
// only looks: opening a FIFO blocks until its other end is opened, a device never ends,
// and writing a file in place of either would take it from whoever uses it.
int RegularFileError(const char* name);

}  // namespace Kestrel
