/* The TIFF format module: baseline TIFF files with several pages, read only.
   Uncompressed, LZW and PackBits strips or tiles; both byte orders; chunky and planar
   samples of 1 to 64 bits; gray, RGB, palette and (with a flag) raw channels. */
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

/* Descriptor entries. */
KResult TiffFormatOpenFile(HKStream hStream, void** ppState);
void TiffFormatCloseFile(void* pState);

/* Reads the next directory of an open file (*pbRead false and no image at the end). */
KResult TiffDecodeImage(uint32_t flags, TiffFileState* pState, TiffInfo* pInfo, KBool bInfoOnly, HKImage* phImage,
                        KBool* pbRead);
KResult TiffGetByteOrder(HKImageFile hImageFile, uint32_t* pValue);
void TiffInfoFree(TiffInfo* pInfo);

/* The load members read the first page; the ImageFile members walk the pages. */
K_FORMAT_DECLARE_LOAD_MEMBERS(Tiff, TiffInfo)

K_EXTERN_C_END

#endif /* KTIFF_H */
