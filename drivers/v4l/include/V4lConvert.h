/* The pixel conversions of captured frames into 24-bit R, G, B rows (width*3 bytes,
   no padding). Odd widths and heights take the chroma of the nearest full block, so
   every output pixel is written. */
#ifndef V4LCONVERT_H
#define V4LCONVERT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Packed Y0 U Y1 V; srcStride bytes a row. */
void V4lConvertYuyvToRgb(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t height, uint8_t* dst);
/* Planar Y, then V, then U (each chroma plane half the luma stride and height). */
void V4lConvertYv12ToRgb(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t height, uint8_t* dst);
/* Planar Y, then U, then V, rows without padding (the first interface's YUV420). */
void V4lConvertYuv420pToRgb(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);
/* Copies rows of width pixels of `bytesPerPixel` from a strided source. */
void V4lCopyRows(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                 uint8_t* dst);
/* Swaps the first and third byte of every 3-byte pixel in place (B, G, R to R, G, B). */
void V4lSwapRedBlue(uint8_t* pixels, size_t pixelCount);

/* The bytes a planar 4:2:0 frame needs with luma rows of `stride` bytes. */
size_t V4lPlanar420Size(size_t stride, uint32_t height);

#ifdef __cplusplus
}
#endif

#endif /* V4LCONVERT_H */
