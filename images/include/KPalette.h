/** @file
    Palettes of indexed images: the palette an image receives when it is created (given,
    derived from a source image's palette, or a built-in default table) and the entry
    nearest to a colour. Both functions clear the calling thread's last error first and
    keep no state. */
#ifndef KPALETTE_H
#define KPALETTE_H

#include "KPixelFormat.h"

K_EXTERN_C_BEGIN

/** Makes the palette of a new image of pixelFormat (range pMinValue..pMaxValue): the
    explicit palette when paletteLength is not 0 (copied, or zero-filled when pPalette is
    NULL), else the source image's palette converted to the new entry format when it
    fits, else the default table for the index size. Source arguments for no source
    image: 0, NULL, NULL, NULL, 0. The new *ppPalette (NULL for formats without a palette)
    of *pPaletteLength entries is the caller's: release it with KFree; *pbPaletteGiven is
    1 for an explicit palette. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT_OUT_OF_RANGE for a palette length beyond the index range, K_E_ARGUMENT
    for a source palette that does not suit the source format, K_E_NOT_IMPLEMENTED for an
    entry format without conversion, K_E_OUT_OF_MEMORY. */
KResult KPixelFormatCreatePalette(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                  const void* pPalette, uint32_t paletteLength, KPixelFormat srcPixelFormat,
                                  const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                                  uint32_t srcPaletteLength, void** ppPalette, uint32_t* pPaletteLength,
                                  KBool* pbPaletteGiven);

/** Sets *pIndex to the entry nearest (squared distance over red, green, blue and alpha)
    to the colour *pValue, a value of the entry format of pixelFormat; the first of equal
    entries wins, an empty palette gives 0. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_NOT_IMPLEMENTED unless the entries are RGB of 8 or more bits a channel. */
KResult KPixelFormatFindNearestPaletteIndex(const void* pValue, KPixelFormat pixelFormat, const void* pPalette,
                                            uint32_t paletteLength, uint32_t* pIndex);

K_EXTERN_C_END

#endif /* KPALETTE_H */
