/** @file
    Image files: a file opened for reading through one format descriptor, handing out its
    images one by one; loading the first image of a stream, a buffer or a file; loading
    and saving an image by file name with the format chosen by the name. Every function
    but the type getter and the free function clears the calling thread's last error
    first. Handles are checked first: K_E_ARGUMENT_NULL for NULL, K_E_ARGUMENT for a
    handle of another type. An image file is used by one thread at a time (reading moves
    its stream) and released with KObjectFree; every image handed out is the caller's,
    released with KObjectFree.

    File names as in KImageFormat.h: bytes handed to the system unchanged for the A
    functions (UTF-8 or not; the extension that chooses a format is read as UTF-8),
    converted through the locale for the W functions. */
#ifndef KIMAGEFILE_H
#define KIMAGEFILE_H

#include "KImageFormat.h"

K_EXTERN_C_BEGIN

/** The handle of an image file (KImageFileOpenW); released with KObjectFree. */
typedef HKObject HKImageFile;

/* The record behind an image-file handle; multi-image format modules read Format,
   IsOpen, Stream and State. */
typedef struct KImageFile {
  KObjectHeader Header;
  KBool IsOpen;
  HKImageFormat Format;  /* static descriptor, not owned */
  HKStream Stream;
  KBool OwnsStream;      /* closed with the file, released with it */
  void* State;           /* OpenFile's state, or a 4-byte one-image flag block */
} KImageFile;

/** The type record of image files, for KObjectIsOfType. Never NULL. */
const KType* KImageFileTypeOf(void);

/** The free function of the type, which KObjectFree calls: closes the format's reading
    state and releases the stream the file owns. Programs call KObjectFree instead. */
void KImageFileDispose(HKObject hImageFile);

/** Opens an image file over the caller's stream, read from its position with the
    format's descriptor; with bOwnsStream the file closes and releases the stream, but
    on failure the stream stays the caller's whatever bOwnsStream says. The new
    *phImageFile is the caller's: release it with KObjectFree; on failure it is NULL.
    Results: K_OK, K_E_ARGUMENT_NULL, K_E_NOT_SUPPORTED for a format that cannot read,
    the format's failures in reading the file's header, K_E_OUT_OF_MEMORY. */
KResult KImageFormatOpenFileFromStream(HKImageFormat hImageFormat, HKStream hStream, KBool bOwnsStream,
                                       HKImageFile* phImageFile);

/** KImageFormatOpenFileFromStream over the bufferLength bytes at pBuffer, which must stay
    valid and unchanged until the image file is released. */
KResult KImageFormatOpenFileFromMemory(HKImageFormat hImageFormat, const void* pBuffer, uint32_t bufferLength,
                                       HKImageFile* phImageFile);

/** KImageFormatOpenFileFromStream over the named file, opened for reading; also fails
    with K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be
    opened. */
KResult KImageFormatOpenFileW(HKImageFormat hImageFormat, const KChar* szFileName, HKImageFile* phImageFile);

/** KImageFormatOpenFileW with a narrow file name (bytes, KImageFormat.h). */
KResult KImageFormatOpenFileA(HKImageFormat hImageFormat, const char* szFileName, HKImageFile* phImageFile);

/** KImageFormatOpenFileW with the arguments in the other order; a NULL hImageFormat
    chooses the reading format by the name's extension (K_E_NOT_SUPPORTED when none
    lists it). */
KResult KImageFileOpenW(const KChar* szFileName, HKImageFormat hImageFormat, HKImageFile* phImageFile);

/** KImageFileOpenW with a narrow file name (bytes, KImageFormat.h). */
KResult KImageFileOpenA(const char* szFileName, HKImageFormat hImageFormat, HKImageFile* phImageFile);

/** Reads the file's next image; when none is left, *phImage is NULL and the result K_OK
    (a one-image file ends after its first read, even a failed one). The new *phImage is
    the caller's: release it with KObjectFree. Results: K_OK, the handle check,
    K_E_ARGUMENT_NULL, K_E_INVALID_OPERATION for a closed file, the format's decode
    failures. */
KResult KImageFileReadImage(HKImageFile hImageFile, HKImage* phImage);

/** Closes the file (and the stream it owns); closing a closed file does nothing. The
    handle stays the caller's until KObjectFree. Results: K_OK, the handle check. */
KResult KImageFileClose(HKImageFile hImageFile);

/** Sets *pValue to the format descriptor the file reads with (static, not to be
    released). Results: K_OK, the handle check, K_E_ARGUMENT_NULL. */
KResult KImageFileGetFormat(HKImageFile hImageFile, HKImageFormat* pValue);

/** Sets *pValue to whether the file is still open. Results: K_OK, the handle check,
    K_E_ARGUMENT_NULL. */
KResult KImageFileIsOpen(HKImageFile hImageFile, KBool* pValue);

/** Reads the first image of the stream with the format's descriptor; the stream stays
    the caller's, open and positioned after the image. The new *phImage is the caller's:
    release it with KObjectFree. Results: K_OK, the handle check, K_E_ARGUMENT for a NULL
    phImage or a file without images, the format's decode failures, the stream's
    failures. */
KResult KImageFormatLoadImageFromStream(HKImageFormat hImageFormat, HKStream hStream, HKImage* phImage);

/** KImageFormatLoadImageFromStream over the bufferLength bytes at pBuffer (only read;
    they stay the caller's). */
KResult KImageFormatLoadImageFromMemory(HKImageFormat hImageFormat, const void* pBuffer, uint32_t bufferLength,
                                        HKImage* phImage);

/** KImageFormatLoadImageFromStream over the named file; also fails with
    K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when it cannot be opened. */
KResult KImageFormatLoadImageFromFileW(HKImageFormat hImageFormat, const KChar* szFileName, HKImage* phImage);

/** KImageFormatLoadImageFromFileW with a narrow file name (bytes, KImageFormat.h). */
KResult KImageFormatLoadImageFromFileA(HKImageFormat hImageFormat, const char* szFileName, HKImage* phImage);

/** Loads the first image of the named file with hImageFormat, or with NULL the reading
    format the name's extension chooses (K_E_NOT_SUPPORTED when none). The new *phImage
    is the caller's: release it with KObjectFree. Results as for
    KImageFormatLoadImageFromFileW. */
KResult KImageCreateFromFileW(const KChar* szFileName, HKImageFormat hImageFormat, HKImage* phImage);

/** KImageCreateFromFileW with a narrow file name (bytes, KImageFormat.h). */
KResult KImageCreateFromFileA(const char* szFileName, HKImageFormat hImageFormat, HKImage* phImage);

/** Saves the image to the named file with hImageFormat, or with NULL the writing format
    the name's extension chooses (K_E_NOT_SUPPORTED when none, parameter szFileName, with
    a message that names the extension and a format that only reads it, as TIFF); the
    image stays the caller's. Results: K_OK, the handle checks, K_E_NOT_SUPPORTED, the
    format's save failures (KImageFormatSaveImageToFileW). */
KResult KImageSaveToFileW(HKImage hImage, const KChar* szFileName, HKImageFormat hImageFormat);

/** KImageSaveToFileW with a narrow file name (bytes, KImageFormat.h). */
KResult KImageSaveToFileA(HKImage hImage, const char* szFileName, HKImageFormat hImageFormat);

K_EXTERN_C_END

#endif /* KIMAGEFILE_H */
