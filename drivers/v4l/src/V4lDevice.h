// Device steps that probing and capture take alike.
#pragma once

#include <linux/videodev2.h>

// Opens read-only or read-write; a busy device gets one more try after a second.
int V4lOpenDevice(const char* path, int flags);
// An ioctl retried while interrupted.
int V4lIoctl(int fd, unsigned long request, void* argument);
// Reads the capture format and asks for each convertible pixel format in order of
// preference ('YUYV', 'YV12', 'RGB3', 'GREY') until the device takes one; *format then
// holds the device's answer. False when the format cannot be read or none is taken.
bool V4lChoosePixelFormat(int fd, v4l2_format* format);
