/* Image files: a file opened for reading through one format descriptor, handing out its
   images one by one; loading the first image of a stream, a buffer or a file; loading
   and saving an image by file name with the format chosen by the name. */
#ifndef KIMAGEFILE_H
#define KIMAGEFILE_H

#include "KImageFormat.h"

K_EXTERN_C_BEGIN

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

const KType* KImageFileTypeOf(void);
void KImageFileDispose(HKObject hImageFile);

/* On failure the stream stays the caller's, whatever bOwnsStream says. */
KResult KImageFormatOpenFileFromStream(HKImageFormat hImageFormat, HKStream hStream, KBool bOwnsStream,
                                       HKImageFile* phImageFile);
/* The buffer must stay valid and unchanged until the image file is released. */
KResult KImageFormatOpenFileFromMemory(HKImageFormat hImageFormat, const void* pBuffer, uint32_t bufferLength,
                                       HKImageFile* phImageFile);
KResult KImageFormatOpenFileW(HKImageFormat hImageFormat, const KChar* szFileName, HKImageFile* phImageFile);
KResult KImageFormatOpenFileA(HKImageFormat hImageFormat, const char* szFileName, HKImageFile* phImageFile);
KResult KImageFileOpenW(const KChar* szFileName, HKImageFormat hImageFormat, HKImageFile* phImageFile);
KResult KImageFileOpenA(const char* szFileName, HKImageFormat hImageFormat, HKImageFile* phImageFile);

/* *phImage NULL with result 0: no image left. */
KResult KImageFileReadImage(HKImageFile hImageFile, HKImage* phImage);
KResult KImageFileClose(HKImageFile hImageFile);
KResult KImageFileGetFormat(HKImageFile hImageFile, HKImageFormat* pValue);
KResult KImageFileIsOpen(HKImageFile hImageFile, KBool* pValue);

KResult KImageFormatLoadImageFromStream(HKImageFormat hImageFormat, HKStream hStream, HKImage* phImage);
KResult KImageFormatLoadImageFromMemory(HKImageFormat hImageFormat, const void* pBuffer, uint32_t bufferLength,
                                        HKImage* phImage);
KResult KImageFormatLoadImageFromFileW(HKImageFormat hImageFormat, const KChar* szFileName, HKImage* phImage);
KResult KImageFormatLoadImageFromFileA(HKImageFormat hImageFormat, const char* szFileName, HKImage* phImage);

KResult KImageCreateFromFileW(const KChar* szFileName, HKImageFormat hImageFormat, HKImage* phImage);
KResult KImageCreateFromFileA(const char* szFileName, HKImageFormat hImageFormat, HKImage* phImage);
KResult KImageSaveToFileW(HKImage hImage, const KChar* szFileName, HKImageFormat hImageFormat);
KResult KImageSaveToFileA(HKImage hImage, const char* szFileName, HKImageFormat hImageFormat);

K_EXTERN_C_END

#endif /* KIMAGEFILE_H */
