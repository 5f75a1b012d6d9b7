/* The camera list file of the IP camera drivers: one camera a line, its URL first and
   up to four further blank- or tab-separated fields after it. */
#ifndef IPCAMERALIST_H
#define IPCAMERALIST_H

#include <stdint.h>
#include <stdio.h>

#include "KTypes.h"

K_EXTERN_C_BEGIN

/* Lines are read with this many characters at most; a longer one is refused whole. */
#define IP_CAMERA_LIST_LINE_CHARS 1023
#define IP_CAMERA_LIST_FIELD_BYTES 128
#define IP_CAMERA_LIST_FIELDS 4

typedef struct IpCameraListLine {
  char Url[IP_CAMERA_LIST_LINE_CHARS + 1];
  char Fields[IP_CAMERA_LIST_FIELDS][IP_CAMERA_LIST_FIELD_BYTES];
} IpCameraListLine;

/* Opens the first list that exists of: fileName in the working directory,
   "~/.<folder>/<fileName>" with "~" meaning $HOME, "/etc/<fileName>". A list that is
   not a regular file (a FIFO, which would block the open, included), is a symbolic
   link, is writable by group or others, or is owned by anyone but root or the
   effective user is passed over: whoever could change it would choose the hosts this
   process sends logins to. Each is opened without blocking or following a link and
   judged on the open descriptor, so it cannot be swapped in between. -1 "No camera
   list found" when none is left. */
KResult IpCameraListOpen(const char* fileName, const char* folder, FILE** pFile);

/* Whether a camera line holds a password. */
typedef KBool (*IpCameraSecretProc)(const IpCameraListLine* line);

/* IpCameraListOpen, and then, with holdsSecret, a list that group or others can read
   is refused when one of its lines holds a password, as ssh refuses a private key:
   -1 "Permissions 0644 for '<path>' are too open: ..." (also written to standard
   error, where the user of a program sees it). Such a list is refused, not passed
   over: it is the user's own, and the search does not go on past it. The file is
   read from its start. */
KResult IpCameraListOpenGuarded(const char* fileName, const char* folder, const char* required, size_t urlBytes,
                                IpCameraSecretProc holdsSecret, FILE** pFile);
/* The same, also handing over the path of the list opened, for messages about its
   lines: a heap copy freed with free(), NULL on failure. */
KResult IpCameraListOpenGuardedWithPath(const char* fileName, const char* folder, const char* required,
                                        size_t urlBytes, IpCameraSecretProc holdsSecret, FILE** pFile, char** pPath);

/* Tests replace the three places with their own (NULL restores them). */
void IpCameraListSetSearchPaths(const char* const* paths, int32_t count);

/* Reads the next line into *pLine: 1 for a camera line, 0 at the end of the file, -10
   "Config file contains invalid URL" for a line whose URL lacks `required` (an empty
   line included), and -8 (K_E_OVERFLOW) for a line refused for its length, never cut,
   since a cut URL names another camera and a cut password is not the one written:
   "The line is longer than 1023 characters", "The URL is longer than <urlBytes - 1>
   characters" or "A field after the URL is longer than 127 characters". The URL ends
   at the first blank or tab and loses one trailing '/'. Each call takes one line of
   the file, so the calls count its lines. */
KResult IpCameraListReadLine(FILE* file, const char* required, size_t urlBytes, IpCameraListLine* pLine);

/* Writes "Camera list '<path>', line <lineNumber>, is left out: <cause>" to standard
   error, the cause being the text of the calling thread's last error: a line refused
   for its length is the user's mistake, which the user of a program sees there. */
void IpCameraListReportLeftOut(const char* path, int32_t lineNumber);

/* The URL as cameras are shown: without any user:password part before the host. */
void IpCameraUrlForDisplay(const char* url, char* buffer, size_t bufferBytes);

/* Whether the line's URL holds a password ("user:password@host"): a secret the list
   file must keep from group and others (see IpCameraListOpenGuarded). */
KBool IpCameraUrlHoldsPassword(const IpCameraListLine* line);

K_EXTERN_C_END

#endif
