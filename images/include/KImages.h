/* The image library as a whole: its information record and one include for all of it. */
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

/* Fills the record with the library's title, product, company, copyright and version. */
KResult KImagesGetInfoW(KLibraryInfoW* pInfo);
KResult KImagesGetInfoA(KLibraryInfoA* pInfo);

K_EXTERN_C_END

#endif /* KIMAGES_H */
