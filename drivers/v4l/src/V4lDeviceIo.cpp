/*
 * Holds the table of system calls the driver goes through, starting with the libc one;
 * V4lSetDeviceIo keeps the pointer it is given, so that table must outlive its use.
 */
#include "V4lDeviceIo.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Fixed parameters give the variadic open a signature the table can hold.
int LibcOpen(const char* path, int flags) { return open(path, flags); }
int LibcIoctl(int fd, unsigned long request, void* argument) { return ioctl(fd, request, argument); }
void LibcSleep(unsigned int seconds) { sleep(seconds); }

const V4lDeviceIo kLibcIo = {LibcOpen, close, LibcIoctl, mmap, munmap, select, read, LibcSleep};

const V4lDeviceIo* g_io = &kLibcIo;

}  // namespace

extern "C" {

const V4lDeviceIo* V4lIo(void) { return g_io; }

void V4lSetDeviceIo(const V4lDeviceIo* io) { g_io = io ? io : &kLibcIo; }

}  // extern "C"
