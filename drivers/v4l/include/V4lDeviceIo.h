/* Every call the Video4Linux driver makes on a device goes through this table, so
   that tests can stand fake devices in for real ones. The plug-in always runs on
   the libc table. */
#ifndef V4LDEVICEIO_H
#define V4LDEVICEIO_H

#include <sys/select.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct V4lDeviceIo {
  int (*Open)(const char* path, int flags);
  int (*Close)(int fd);
  int (*Ioctl)(int fd, unsigned long request, void* argument);
  void* (*Mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
  int (*Munmap)(void* address, size_t length);
  int (*Select)(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, struct timeval* timeout);
  ssize_t (*Read)(int fd, void* buffer, size_t count);
  void (*Sleep)(unsigned int seconds);
} V4lDeviceIo;

/* The table in use. */
const V4lDeviceIo* V4lIo(void);
/* Replaces the table (NULL: back to libc). */
void V4lSetDeviceIo(const V4lDeviceIo* io);

#ifdef __cplusplus
}
#endif

#endif /* V4LDEVICEIO_H */
