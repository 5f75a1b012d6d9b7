/** @file
    The TIFF format module: baseline TIFF files with several pages, read only.
    Uncompressed, LZW and PackBits strips or tiles; both byte orders; chunky and planar
    samples of 1 to 64 bits; gray, RGB, palette and (with a flag) raw channels. The
    load members of KFormatModule.h read the first page; the ImageFile members walk the
    pages of a file opened through the format registry.

    Decode failures: K_E_FORMAT for a damaged or foreign file, K_E_END_OF_STREAM when it
    ends early, K_E_NOT_SUPPORTED for a compression, sample layout or photometric
    interpretation the module does not read.

    File names: bytes (UTF-8 or not) unchanged for the A members, through the locale
    for the W members (KFormatModule.h). */
#ifndef KTIFF_H
#define KTIFF_H

#include "KBinaryReader.h"
#include "KFormatModule.h"

K_EXTERN_C_BEGIN

/* flags bits of the load members. */
#define K_TIFF_FLAG_RAW_CHANNELS 0x1u       /* other photometric interpretations read as plain channels */
#define K_TIFF_FLAG_UNKNOWN_FIELDS 0x10000u /* keep unrecognised entries in TiffInfo.UnknownFields */

/* Field types. */
#define K_TIFF_BYTE 1
#define K_TIFF_ASCII 2
#define K_TIFF_SHORT 3
#define K_TIFF_LONG 4
#define K_TIFF_RATIONAL 5
#define K_TIFF_SBYTE 6
#define K_TIFF_UNDEFINED 7
#define K_TIFF_SSHORT 8
#define K_TIFF_SLONG 9
#define K_TIFF_SRATIONAL 10
#define K_TIFF_FLOAT 11
#define K_TIFF_DOUBLE 12

/* A raw field value in host byte order. Count is the number of values, or for ASCII
   the number of NUL-terminated strings. Data is NULL for an unknown type. */
typedef struct TiffFieldValue {
  uint32_t Type;
  uint32_t Count;
  void* Data;
} TiffFieldValue;

typedef struct TiffSampleRecord {
  uint32_t Bits;
  uint32_t Format;    /* SampleFormat: 1 unsigned, 2 signed, 3 IEEE float */
  int32_t ExtraKind;  /* ExtraSamples value, -1 for colour samples */
} TiffSampleRecord;

typedef struct TiffUnknownField {
  uint16_t Tag;
  TiffFieldValue Value;
} TiffUnknownField;

typedef struct TiffChunk {
  uint32_t Offset;
  uint32_t ByteCount;
} TiffChunk;

/* The per-file reading state that TiffFormatOpenFile returns. */
typedef struct TiffFileState {
  uint32_t ByteOrder;   /* 0 "II", 1 "MM" */
  HKBinaryReader Reader;
  int64_t Base;         /* stream position of the header; offsets count from here */
  int64_t NextIfd;      /* absolute position of the next directory, -1 when none */
  void* Visited;        /* directories already read, so that a cycle of offsets ends */
} TiffFileState;

/* What one image file directory says. Text fields point at the field's bytes with their
   NULs, their counts are string counts. Every buffer belongs to the caller: release them
   with TiffInfoFree. */
typedef struct TiffInfo {
  uint32_t NewSubfileType;
  uint32_t Width;
  uint32_t Height;
  uint32_t SamplesPerPixel;
  uint32_t ExtraSamples;
  TiffSampleRecord* Samples;
  uint32_t Compression;
  uint32_t Photometric;
  uint32_t Threshholding;
  uint32_t CellWidth;
  uint32_t CellLength;
  uint32_t FillOrder;
  char* DocumentName;
  uint32_t DocumentNameCount;
  char* ImageDescription;
  uint32_t ImageDescriptionCount;
  char* Make;
  uint32_t MakeCount;
  char* Model;
  uint32_t ModelCount;
  uint32_t Layout;  /* 1 strips, 2 tiles */
  uint32_t ChunkCount;
  TiffChunk* Chunks;
  uint32_t Orientation;
  uint32_t RowsPerStrip;
  uint32_t XResolutionNumerator;
  uint32_t XResolutionDenominator;
  uint32_t YResolutionNumerator;
  uint32_t YResolutionDenominator;
  uint32_t PlanarConfiguration;
  char* PageName;
  uint32_t PageNameCount;
  uint32_t XPositionNumerator;
  uint32_t XPositionDenominator;
  uint32_t YPositionNumerator;
  uint32_t YPositionDenominator;
  uint32_t ResolutionUnit;
  uint32_t PageNumber;
  uint32_t PageCount;
  char* Software;
  uint32_t SoftwareCount;
  char* DateTime;
  char* Artist;
  uint32_t ArtistCount;
  char* HostComputer;
  uint32_t HostComputerCount;
  uint32_t Predictor;
  TiffFieldValue ColorMap;
  uint32_t TileWidth;
  uint32_t TileLength;
  uint32_t TilesAcross;
  uint32_t TilesDown;
  TiffFieldValue SMinSampleValue;
  TiffFieldValue SMaxSampleValue;
  char* Copyright;
  uint32_t CopyrightCount;
  uint32_t UnknownFieldCount;
  TiffUnknownField* UnknownFields;
} TiffInfo;

/** The open-file entry of the TIFF format descriptor, called by the format registry:
    reads the header at the stream's position into a new TiffFileState (*ppState), which
    TiffFormatCloseFile releases. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures
    above, the stream's failures. */
KResult TiffFormatOpenFile(HKStream hStream, void** ppState);

/** The close-file entry of the TIFF format descriptor: releases a state that
    TiffFormatOpenFile made; NULL is ignored. */
void TiffFormatCloseFile(void* pState);

/** Reads the next directory of an open file, or with bInfoOnly only its fields (then
    *phImage is NULL); after the last one *pbRead is K_FALSE and no image is made. The
    core of the load and ImageFile members. pInfo may be NULL; release its buffers with
    TiffInfoFree. The new *phImage is the caller's: release it with KObjectFree.
    Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult TiffDecodeImage(uint32_t flags, TiffFileState* pState, TiffInfo* pInfo, KBool bInfoOnly, HKImage* phImage,
                        KBool* pbRead);

/** Sets *pValue to the byte order of an image file opened with the TIFF descriptor: 0
    for "II", 1 for "MM". Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT when the file
    is not a TIFF image file. */
KResult TiffGetByteOrder(HKImageFile hImageFile, uint32_t* pValue);

/** Releases every buffer a load left in *pInfo (texts, samples, chunks, field values,
    unknown fields) and empties them; NULL is ignored. The record itself stays the
    caller's. */
void TiffInfoFree(TiffInfo* pInfo);

/** Reads one TIFF image (its first page) at the stream's position; the stream stays open, positioned
    after it. Fills *pInfo with what the headers say when pInfo is not NULL (release its buffers with
    TiffInfoFree). flags: K_TIFF_FLAG_* bits or 0. The new *phImage is the caller's: release it with
    KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult TiffLoadImageFromStreamEx(HKStream hStream, uint32_t flags, TiffInfo* pInfo, HKImage* phImage);

/** TiffLoadImageFromStreamEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult TiffLoadImageFromStream(HKStream hStream, HKImage* phImage);

/** Reads one TIFF image (its first page) from the bufferLength bytes at pBuffer (only read; they stay
    the caller's). pInfo and flags as for TiffLoadImageFromStreamEx. The new *phImage is the caller's:
    release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult TiffLoadImageFromMemoryEx(const void* pBuffer, uint32_t bufferLength, uint32_t flags, TiffInfo* pInfo,
                                  HKImage* phImage);

/** TiffLoadImageFromMemoryEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult TiffLoadImageFromMemory(const void* pBuffer, uint32_t bufferLength, HKImage* phImage);

/** Reads one TIFF image (its first page) from the named file. pInfo and flags as for
    TiffLoadImageFromStreamEx. The new *phImage is the caller's: release it with KObjectFree. Results:
    K_OK, K_E_ARGUMENT_NULL, K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot
    be read, the decode failures above. */
KResult TiffLoadImageFromFileExW(const KChar* szFileName, uint32_t flags, TiffInfo* pInfo, HKImage* phImage);

/** TiffLoadImageFromFileExW with a narrow file name. The new *phImage is the caller's: release it with
    KObjectFree. */
KResult TiffLoadImageFromFileExA(const char* szFileName, uint32_t flags, TiffInfo* pInfo, HKImage* phImage);

/** TiffLoadImageFromFileExW without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult TiffLoadImageFromFileW(const KChar* szFileName, HKImage* phImage);

/** TiffLoadImageFromFileExA without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult TiffLoadImageFromFileA(const char* szFileName, HKImage* phImage);

/** Reads only the headers of one TIFF image (its first page) into *pInfo (required, release its buffers
    with TiffInfoFree), without the pixels. Reads at the stream's position and leaves the stream open.
    flags: K_TIFF_FLAG_* bits or 0. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the
    stream's failures. */
KResult TiffLoadImageInfoFromStream(HKStream hStream, uint32_t flags, TiffInfo* pInfo);

/** Reads only the headers of one TIFF image (its first page) into *pInfo (required, release its buffers
    with TiffInfoFree), without the pixels. The bytes stay the caller's. Results: K_OK,
    K_E_ARGUMENT_NULL, the decode failures above. */
KResult TiffLoadImageInfoFromMemory(const void* pBuffer, uint32_t bufferLength, uint32_t flags, TiffInfo* pInfo);

/** Reads only the headers of one TIFF image (its first page) into *pInfo (required, release its buffers
    with TiffInfoFree), without the pixels. Results: K_OK, K_E_ARGUMENT_NULL, K_E_FILE_NOT_FOUND,
    K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode failures above. */
KResult TiffLoadImageInfoFromFileW(const KChar* szFileName, uint32_t flags, TiffInfo* pInfo);

/** TiffLoadImageInfoFromFileW with a narrow file name. */
KResult TiffLoadImageInfoFromFileA(const char* szFileName, uint32_t flags, TiffInfo* pInfo);

/** Reads the next page of an image file opened with the TIFF descriptor (KImageFormatOpenFile...);
    after the last page *phImage is NULL and the result K_OK. pInfo and flags as for
    TiffLoadImageFromStreamEx. The new *phImage is the caller's: release it with KObjectFree. Results:
    K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT when the file is not one of this format, K_E_INVALID_OPERATION
    when it is closed, the decode failures above. */
KResult TiffImageFileReadImage(HKImageFile hImageFile, uint32_t flags, TiffInfo* pInfo, HKImage* phImage);

/** TiffImageFileReadImage for the headers only: fills *pInfo (release its buffers with TiffInfoFree);
    *pbRead is K_FALSE when no image was left. */
KResult TiffImageFileReadImageInfo(HKImageFile hImageFile, uint32_t flags, TiffInfo* pInfo, KBool* pbRead);

/** The read entry of the TIFF format descriptor, called by the format registry with its open file's
    state (programs use the load members). The new *phImage is the caller's: release it with
    KObjectFree. */
KResult TiffFormatReadImage(HKStream hStream, void* pState, HKImage* phImage);

K_EXTERN_C_END

#endif /* KTIFF_H */
