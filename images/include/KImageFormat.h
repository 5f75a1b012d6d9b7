/** @file
   The image format registry: the seven static format descriptors, the contract of the
   format modules' entries, the choice of a format by file name, and writing images
   through a descriptor to a file, a stream or memory. The descriptors are static and
   immutable: never released, usable from any thread. Every function but the type
   getter and KImageFormatBindEntries clears the calling thread's last error first.
   Functions given a descriptor check it first: K_E_ARGUMENT_NULL for NULL,
   K_E_ARGUMENT for a handle of another type.

   How the descriptors reach the format modules
   --------------------------------------------
   Each descriptor names its module's entry functions (BmpFormatReadImage, ...; the
   modules under images/formats/ are part of this library), so linking the image library
   the ordinary way brings every module along, and the table is complete, by constant
   initialisation, before any code runs. No module registers itself at run time.
   KImageFormatBindEntries replaces a descriptor's entries: tests use it to put fake
   modules in place, and put the saved entries back afterwards.

   File names: the narrow (A) functions take a name as bytes, UTF-8 or not, and hand
   them to the system unchanged, so neither the locale nor the encoding plays a part
   (the rule of KFileStream.h). Where the format or its variant is chosen by the name,
   its letters are read as UTF-8, a byte that begins no UTF-8 character standing for
   U+FFFD: no format's extension holds one, so an extension with such a byte chooses no
   format (K_E_NOT_SUPPORTED, parameter szFileName). The wide (W) functions
   convert the name to the locale's multibyte encoding first (KFileStream.h), so a name
   outside ASCII needs a program that called setlocale with a locale that holds its
   letters; in the "C" locale of a program that never did, the conversion fails with
   K_E_FORMAT. */
#ifndef KIMAGEFORMAT_H
#define KIMAGEFORMAT_H

#include "KImage.h"
#include "KStream.h"

K_EXTERN_C_BEGIN

/** The handle of a format descriptor: static, never released. */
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

/** Replaces (or, with NULL, clears) the entries of descriptor index; returns K_TRUE, or
    K_FALSE for an index outside the registry. For tests that put fake modules in place;
    not for use while other threads use the registry. */
KBool KImageFormatBindEntries(uint32_t index, const KImageFormatEntries* pEntries);

/* Selection flags. */
#define K_IMAGE_FORMAT_SELECT_READ 1
#define K_IMAGE_FORMAT_SELECT_WRITE 2

/** The type record of format descriptors, for KObjectIsOfType. Never NULL. */
const KType* KImageFormatTypeOf(void);

/** Sets *phImageFormat to the BMP descriptor (static). Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KImageFormatGetBmp(HKImageFormat* phImageFormat);
/** Sets *phImageFormat to the TIFF descriptor (static). Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KImageFormatGetTiff(HKImageFormat* phImageFormat);
/** Sets *phImageFormat to the JPEG descriptor (static). Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KImageFormatGetJpeg(HKImageFormat* phImageFormat);
/** Sets *phImageFormat to the PNG descriptor (static). Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KImageFormatGetPng(HKImageFormat* phImageFormat);
/** Sets *phImageFormat to the WSQ descriptor (static). Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KImageFormatGetWsq(HKImageFormat* phImageFormat);
/** Sets *phImageFormat to the IHead descriptor (static). Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KImageFormatGetIHead(HKImageFormat* phImageFormat);
/** Sets *phImageFormat to the JPEG 2000 descriptor (static). Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KImageFormatGetJpeg2000(HKImageFormat* phImageFormat);
/** Sets *pValue to the number of descriptors, K_IMAGE_FORMAT_COUNT. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KImageFormatGetFormatCount(int32_t* pValue);
/** Sets *phImageFormat to the descriptor at index (K_IMAGE_FORMAT_*). Results: K_OK,
    K_E_ARGUMENT_OUT_OF_RANGE for an index outside the registry, K_E_ARGUMENT_NULL. */
KResult KImageFormatGetFormat(int32_t index, HKImageFormat* phImageFormat);

/** Sets *pValue to whether the format reads images. Results: K_OK, the descriptor check,
    K_E_ARGUMENT_NULL. */
KResult KImageFormatCanRead(HKImageFormat hImageFormat, KBool* pValue);
/** Sets *pValue to whether the format writes images (TIFF does not). Results: K_OK, the
    descriptor check, K_E_ARGUMENT_NULL. */
KResult KImageFormatCanWrite(HKImageFormat hImageFormat, KBool* pValue);
/** Sets *pValue to whether the format writes several images into one file. Results:
    K_OK, the descriptor check, K_E_ARGUMENT_NULL. */
KResult KImageFormatCanWriteMultiple(HKImageFormat hImageFormat, KBool* pValue);

/** Copies the format's name ("BMP", ...) with its terminator into szValue and returns
    its length in characters; a NULL szValue returns the length only, so the caller can
    size the buffer. Results: the length, the descriptor check. */
KResult KImageFormatGetNameW(HKImageFormat hImageFormat, KChar* szValue);
/** KImageFormatGetNameW for the default extension, without its dot ("bmp"). */
KResult KImageFormatGetDefaultExtensionW(HKImageFormat hImageFormat, KChar* szValue);
/** KImageFormatGetNameW for the file filter: patterns such as "*.bmp" separated by ";". */
KResult KImageFormatGetFileFilterW(HKImageFormat hImageFormat, KChar* szValue);
/** KImageFormatGetNameW in UTF-8; the length is in bytes, without the terminator. */
KResult KImageFormatGetNameA(HKImageFormat hImageFormat, char* szValue);
/** KImageFormatGetDefaultExtensionW in UTF-8; the length is in bytes. */
KResult KImageFormatGetDefaultExtensionA(HKImageFormat hImageFormat, char* szValue);
/** KImageFormatGetFileFilterW in UTF-8; the length is in bytes. */
KResult KImageFormatGetFileFilterA(HKImageFormat hImageFormat, char* szValue);

/** Sets *phImageFormat to the first descriptor, in index order, whose file filter
    matches the end of the name (letter case ignored) and that can do what flags ask
    (K_IMAGE_FORMAT_SELECT_READ, _WRITE or both). No match is not an error:
    *phImageFormat is NULL and the result K_OK. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for other flags. */
KResult KImageFormatSelectByFileNameW(const KChar* szFileName, uint32_t flags, HKImageFormat* phImageFormat);
/** KImageFormatSelectByFileNameW with a narrow name (bytes, read as UTF-8 as said above). */
KResult KImageFormatSelectByFileNameA(const char* szFileName, uint32_t flags, HKImageFormat* phImageFormat);

/** Saves the image (still the caller's) in this format to the named file, choosing the
    format's variant by the name's extension; a temporary file beside the target is
    renamed over it only once the whole image is written, so a failed save keeps the
    old file. A symbolic link stays a link: the file it leads to is replaced (or made,
    for a link to a name that does not exist yet); a name that leads through a loop of
    links is refused with K_E_SYS "The file name leads through too many symbolic links"
    (parameter szFileName) and the link is left alone. A name that is, or whose links
    lead to, a FIFO, a device or a socket is refused with K_E_IO "The name is not a
    regular file" (parameter szFileName) and left as it was. An existing file that the
    caller may not write (by its effective ids, as an open for writing would judge: a
    read-only file, another user's file), or a folder that takes no new file, is refused
    with K_E_SECURITY "Permission to write the file was denied" (parameter szFileName)
    and left as it was. Results: K_OK, the descriptor
    and image checks, K_E_NOT_SUPPORTED for a format that cannot write, K_E_ARGUMENT
    when it cannot write this image, the module's and the file's failures. */
KResult KImageFormatSaveImageToFileW(HKImageFormat hImageFormat, HKImage hImage, const KChar* szFileName);
/** KImageFormatSaveImageToFileW with a narrow name (bytes, as said above). */
KResult KImageFormatSaveImageToFileA(HKImageFormat hImageFormat, HKImage hImage, const char* szFileName);
/** KImageFormatSaveImageToFileW for count images (at least 1) in one file; a format
    without multi-image writing takes exactly one. Also fails with
    K_E_ARGUMENT_OUT_OF_RANGE for a count below 1. */
KResult KImageFormatSaveImagesToFileW(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                      const KChar* szFileName);
/** KImageFormatSaveImagesToFileW with a narrow name (bytes, as said above). */
KResult KImageFormatSaveImagesToFileA(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                      const char* szFileName);
/** Writes the image at the stream's position; the stream stays the caller's, open and
    positioned after it. Results as for KImageFormatSaveImageToFileW, and the stream's
    failures. */
KResult KImageFormatSaveImageToStream(HKImageFormat hImageFormat, HKImage hImage, HKStream hStream);
/** KImageFormatSaveImageToStream for count images (as KImageFormatSaveImagesToFileW). */
KResult KImageFormatSaveImagesToStream(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                       HKStream hStream);
/** Writes the image into memory. The new *ppBuffer of *pBufferLength bytes is the
    caller's: release it with KFree; on failure no buffer is returned. Results as for
    KImageFormatSaveImageToStream. */
KResult KImageFormatSaveImageToMemory(HKImageFormat hImageFormat, HKImage hImage, void** ppBuffer,
                                      uint32_t* pBufferLength);
/** KImageFormatSaveImageToMemory for count images (as KImageFormatSaveImagesToFileW). */
KResult KImageFormatSaveImagesToMemory(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                       void** ppBuffer, uint32_t* pBufferLength);

K_EXTERN_C_END

#endif /* KIMAGEFORMAT_H */
