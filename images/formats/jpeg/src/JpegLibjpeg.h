// The libjpeg side of the JPEG module: decompression with a source manager that first
// serves the bytes the module has already read, and baseline compression with a
// destination manager over a stream. libjpeg prints nothing and its fatal errors come
// back as results.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "KJpeg.h"

// Decodes the JPEG whose first prefixLength bytes were already read from hStream.
KResult JpegLibDecode(HKStream hStream, const uint8_t* prefix, size_t prefixLength, JpegInfo* pInfo,
                      KBool bInfoOnly, HKImage* phImage);
// Baseline JPEG of a gray or RGB image at the given quality.
KResult JpegLibEncode(HKImage hImage, int32_t quality, HKStream hStream);
