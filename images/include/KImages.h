/** @file
    The image library as a whole: one include for all of it (images, pixel formats and
    their conversion, palettes, the format registry, image files) and its information
    record. Every flat function of the library clears the calling thread's last error
    first and records its failure there (KErrorGetLast). Nothing in the library keeps
    shared changing state: an image, converter or image file is used by one thread at a
    time (several threads may read one image while nobody changes it), and the format
    descriptors may be used from any thread. Call KCoreInitialize once before any other
    thread uses the toolkit, so that failures are recorded. */
#ifndef KIMAGES_H
#define KIMAGES_H

#include "KImage.h"
#include "KImageFile.h"
#include "KImageFormat.h"
#include "KLifecycle.h"
#include "KPalette.h"
#include "KPixelConverter.h"
#include "KPixelFormat.h"

K_EXTERN_C_BEGIN

/** Fills the caller's *pInfo with the library's title, product, company, copyright and
    version. Results: K_OK, K_E_ARGUMENT_NULL, a failing text copy. */
KResult KImagesGetInfoW(KLibraryInfoW* pInfo);

/** KImagesGetInfoW with the texts in UTF-8. */
KResult KImagesGetInfoA(KLibraryInfoA* pInfo);

K_EXTERN_C_END

#endif /* KIMAGES_H */
