/* The image format registry: the seven static format descriptors, the contract of the
   format modules' entries, the choice of a format by file name, and writing images
   through a descriptor to a file, a stream or memory.

   How the descriptors reach the format modules
   --------------------------------------------
   Each descriptor names its module's entry functions (BmpFormatReadImage, ...; the
   modules under images/formats/ are part of this library), so linking the image library
   the ordinary way brings every module along, and the table is complete, by constant
   initialisation, before any code runs. No module registers itself at run time.
   KImageFormatBindEntries replaces a descriptor's entries: tests use it to put fake
   modules in place, and put the saved entries back afterwards. */
#ifndef KIMAGEFORMAT_H
#define KIMAGEFORMAT_H

#include "KImage.h"
#include "KStream.h"

K_EXTERN_C_BEGIN

typedef HKObject HKImageFormat;

/* Entries of a format module. All but CloseFile return a KResult, record their own last
   error on failure and leave the caller's objects untouched on failure.
   szExtension: the target file name's extension with its dot, or NULL for streams and memory. */
typedef KResult (*KImageFormatOpenFileProc)(HKStream hStream, void** ppState);
typedef void (*KImageFormatCloseFileProc)(void* pState);
/* Reads the next image into a new image owned by the caller; *phImage NULL with result 0
   means that no image is left. pState: OpenFile's state, or the one-image flag block. */
typedef KResult (*KImageFormatReadImageProc)(HKStream hStream, void* pState, HKImage* phImage);
typedef KResult (*KImageFormatCanWriteImageProc)(HKImage hImage, const KChar* szExtension, KBool* pbResult);
/* Writes at the stream's position; the stream stays the caller's. */
typedef KResult (*KImageFormatWriteImageProc)(HKImage hImage, const KChar* szExtension, HKStream hStream);
typedef KResult (*KImageFormatWriteImagesProc)(int32_t count, const HKImage* arhImages,
                                               const KChar* szExtension, HKStream hStream);

/* The descriptor record (after the header, whose owner is the descriptor itself). */
typedef struct KImageFormat {
  KObjectHeader Header;
  const KChar* Name;
  const KChar* DefaultExtension;  /* without dot */
  const KChar* FileFilter;        /* patterns such as "*.bmp", separated by ";" */
  KImageFormatOpenFileProc OpenFile;
  KImageFormatCloseFileProc CloseFile;
  KImageFormatReadImageProc ReadImage;
  KImageFormatCanWriteImageProc CanWriteImage;
  KImageFormatWriteImageProc WriteImage;
  KImageFormatWriteImagesProc WriteImages;
} KImageFormat;

/* The entries a module binds into its descriptor, in the descriptor's order. */
typedef struct KImageFormatEntries {
  KImageFormatOpenFileProc OpenFile;
  KImageFormatCloseFileProc CloseFile;
  KImageFormatReadImageProc ReadImage;
  KImageFormatCanWriteImageProc CanWriteImage;
  KImageFormatWriteImageProc WriteImage;
  KImageFormatWriteImagesProc WriteImages;
} KImageFormatEntries;

/* Registry indices (the order of KImageFormatGetFormat and of the selection by name). */
#define K_IMAGE_FORMAT_BMP 0
#define K_IMAGE_FORMAT_TIFF 1
#define K_IMAGE_FORMAT_JPEG 2
#define K_IMAGE_FORMAT_PNG 3
#define K_IMAGE_FORMAT_WSQ 4
#define K_IMAGE_FORMAT_IHEAD 5
#define K_IMAGE_FORMAT_JPEG2000 6
#define K_IMAGE_FORMAT_COUNT 7

/* Replaces (or, with NULL, clears) the entries of descriptor `index`; returns K_TRUE, or
   K_FALSE for an index outside the registry. Not for concurrent use with the registry. */
KBool KImageFormatBindEntries(uint32_t index, const KImageFormatEntries* pEntries);

/* Selection flags. */
#define K_IMAGE_FORMAT_SELECT_READ 1
#define K_IMAGE_FORMAT_SELECT_WRITE 2

const KType* KImageFormatTypeOf(void);

KResult KImageFormatGetBmp(HKImageFormat* phImageFormat);
KResult KImageFormatGetTiff(HKImageFormat* phImageFormat);
KResult KImageFormatGetJpeg(HKImageFormat* phImageFormat);
KResult KImageFormatGetPng(HKImageFormat* phImageFormat);
KResult KImageFormatGetWsq(HKImageFormat* phImageFormat);
KResult KImageFormatGetIHead(HKImageFormat* phImageFormat);
KResult KImageFormatGetJpeg2000(HKImageFormat* phImageFormat);
KResult KImageFormatGetFormatCount(int32_t* pValue);
KResult KImageFormatGetFormat(int32_t index, HKImageFormat* phImageFormat);

KResult KImageFormatCanRead(HKImageFormat hImageFormat, KBool* pValue);
KResult KImageFormatCanWrite(HKImageFormat hImageFormat, KBool* pValue);
KResult KImageFormatCanWriteMultiple(HKImageFormat hImageFormat, KBool* pValue);

/* Texts by the two-call pattern: a NULL buffer returns the length only. */
KResult KImageFormatGetNameW(HKImageFormat hImageFormat, KChar* szValue);
KResult KImageFormatGetDefaultExtensionW(HKImageFormat hImageFormat, KChar* szValue);
KResult KImageFormatGetFileFilterW(HKImageFormat hImageFormat, KChar* szValue);
KResult KImageFormatGetNameA(HKImageFormat hImageFormat, char* szValue);
KResult KImageFormatGetDefaultExtensionA(HKImageFormat hImageFormat, char* szValue);
KResult KImageFormatGetFileFilterA(HKImageFormat hImageFormat, char* szValue);

/* No match is not an error: *phImageFormat is NULL and the result 0. */
KResult KImageFormatSelectByFileNameW(const KChar* szFileName, uint32_t flags, HKImageFormat* phImageFormat);
KResult KImageFormatSelectByFileNameA(const char* szFileName, uint32_t flags, HKImageFormat* phImageFormat);

/* Saving to a file writes a temporary file beside the target and renames it over the
   target only when the whole image was written, so a failed save keeps the old file. */
KResult KImageFormatSaveImageToFileW(HKImageFormat hImageFormat, HKImage hImage, const KChar* szFileName);
KResult KImageFormatSaveImageToFileA(HKImageFormat hImageFormat, HKImage hImage, const char* szFileName);
KResult KImageFormatSaveImagesToFileW(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                      const KChar* szFileName);
KResult KImageFormatSaveImagesToFileA(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                      const char* szFileName);
KResult KImageFormatSaveImageToStream(HKImageFormat hImageFormat, HKImage hImage, HKStream hStream);
KResult KImageFormatSaveImagesToStream(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                       HKStream hStream);
/* The caller releases *ppBuffer with KFree. */
KResult KImageFormatSaveImageToMemory(HKImageFormat hImageFormat, HKImage hImage, void** ppBuffer,
                                      uint32_t* pBufferLength);
KResult KImageFormatSaveImagesToMemory(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                       void** ppBuffer, uint32_t* pBufferLength);

K_EXTERN_C_END

#endif /* KIMAGEFORMAT_H */
