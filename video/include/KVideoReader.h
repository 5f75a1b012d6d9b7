/* Video reader: opens a video file and hands its frames out as 8-bit RGB images, one
   after the other or by frame number. Frames are new images owned by the caller
   (released with KObjectFree); the reader keeps none of its own. */
#ifndef KVIDEOREADER_H
#define KVIDEOREADER_H

#include "KImage.h"
#include "KObject.h"

K_EXTERN_C_BEGIN

typedef HKObject HKVideoReader;

const KType* KVideoReaderTypeOf(void);

/* The name is a local file's name, whatever it looks like: FFmpeg never reads it as
   a URL or protocol. The W twins convert it to the C library's multibyte text. */
KResult KVideoReaderCreateFromFileA(const char* szFileName, HKVideoReader* phReader);
KResult KVideoReaderCreateFromFileW(const KChar* szFileName, HKVideoReader* phReader);
KResult KVideoReaderCreateA(const char* szFileName, HKVideoReader* phReader);
KResult KVideoReaderCreateW(const KChar* szFileName, HKVideoReader* phReader);

/* Frames in the file as counted at open (the whole file is decoded once). A file
   whose frames cannot be counted is refused at creation (-1, with the cause in the
   last-error record), as is a name that is not a regular file. */
KResult KVideoReaderGetFrameCount(HKVideoReader hReader, int32_t* pValue);
KResult KVideoReaderGetWidth(HKVideoReader hReader, int32_t* pValue);
KResult KVideoReaderGetHeight(HKVideoReader hReader, int32_t* pValue);
KResult KVideoReaderGetFrameRate(HKVideoReader hReader, double* pValue);

/* The next frame: frames 0, 1, 2, ... after creation, then -15 at the end. */
KResult KVideoReaderReadFrame(HKVideoReader hReader, HKImage* phFrame);
/* The frame with that number, exactly; the next KVideoReaderReadFrame returns it again. */
KResult KVideoReaderGetFrame(HKVideoReader hReader, int32_t frameIndex, HKImage* phFrame);
/* Back to frame 0. */
KResult KVideoReaderRewind(HKVideoReader hReader);

K_EXTERN_C_END

#endif /* KVIDEOREADER_H */
