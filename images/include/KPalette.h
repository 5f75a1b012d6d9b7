/* Palettes of indexed images: the palette an image receives when it is created (given,
   derived from a source image's palette, or a built-in default table) and the entry
   nearest to a colour. */
#ifndef KPALETTE_H
#define KPALETTE_H

#include "KPixelFormat.h"

K_EXTERN_C_BEGIN

/* The palette of a new image of pixelFormat (range pMinValue..pMaxValue): the explicit
   palette when paletteLength is not 0 (copied, or zero-filled when pPalette is NULL), else
   the source image's palette converted to the new entry format when it fits, else the
   default table for the index size. *ppPalette (KAlloc'd, NULL for formats without a palette
   code), *pPaletteLength, and *pbPaletteGiven = 1 for an explicit palette. Source arguments
   for no source image: 0, NULL, NULL, NULL, 0. */
KResult KPixelFormatCreatePalette(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                  const void* pPalette, uint32_t paletteLength, KPixelFormat srcPixelFormat,
                                  const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                                  uint32_t srcPaletteLength, void** ppPalette, uint32_t* pPaletteLength,
                                  KBool* pbPaletteGiven);

/* Index of the entry nearest (squared distance over red, green, blue and alpha) to the
   colour *pValue, a value of the entry format of pixelFormat; the first of equal entries wins.
   An empty palette gives 0. */
KResult KPixelFormatFindNearestPaletteIndex(const void* pValue, KPixelFormat pixelFormat, const void* pPalette,
                                            uint32_t paletteLength, uint32_t* pIndex);

K_EXTERN_C_END

#endif /* KPALETTE_H */
