/** @file
    Video reader: opens a video file and hands its frames out as 8-bit RGB images, one
    after the other or by frame number. Frames are new images owned by the caller
    (released with KObjectFree); the reader keeps none of its own. A reader is
    released with KObjectFree. Functions given a handle check it first: K_E_ARGUMENT_NULL
    for NULL, K_E_ARGUMENT for a handle that is not a reader; then K_E_ARGUMENT_NULL for
    a NULL out pointer.

    File names: the narrow (A) functions hand the name's bytes to FFmpeg unchanged, in
    whatever encoding the file system takes, so the locale plays no part. The wide (W)
    functions convert the name to the locale's multibyte encoding first, so a name
    outside ASCII needs a program that called setlocale with a locale that holds its
    letters; in the "C" locale of a program that never did, the conversion fails with
    K_E_FORMAT. */
#ifndef KVIDEOREADER_H
#define KVIDEOREADER_H

#include "KImage.h"
#include "KObject.h"

K_EXTERN_C_BEGIN

/** The handle of a video reader (KVideoReaderCreateFromFileA); released with KObjectFree. */
typedef HKObject HKVideoReader;

/** The type record of readers, for KObjectIsOfType. Never NULL. */
const KType* KVideoReaderTypeOf(void);

/** Opens the named local file (never read as a URL or protocol) and counts its frames
    by decoding it once. The new *phReader is the caller's: release it with KObjectFree;
    on failure it is NULL. Results: K_OK, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY,
    K_E_FAILED when the name is not a regular file or FFmpeg cannot open the file or
    count its frames (the cause is in the last-error message). */
KResult KVideoReaderCreateFromFileA(const char* szFileName, HKVideoReader* phReader);

/** KVideoReaderCreateFromFileA with a wide name, converted to the C library's multibyte
    text; also fails with the conversion's result. */
KResult KVideoReaderCreateFromFileW(const KChar* szFileName, HKVideoReader* phReader);

/** Another name of KVideoReaderCreateFromFileA. */
KResult KVideoReaderCreateA(const char* szFileName, HKVideoReader* phReader);

/** Another name of KVideoReaderCreateFromFileW. */
KResult KVideoReaderCreateW(const KChar* szFileName, HKVideoReader* phReader);

/** Sets *pValue to the number of frames counted when the file was opened. Results:
    K_OK, the handle and pointer checks above. */
KResult KVideoReaderGetFrameCount(HKVideoReader hReader, int32_t* pValue);

/** Sets *pValue to the frames' width in pixels. Results: K_OK, the checks above. */
KResult KVideoReaderGetWidth(HKVideoReader hReader, int32_t* pValue);

/** Sets *pValue to the frames' height in pixels. Results: K_OK, the checks above. */
KResult KVideoReaderGetHeight(HKVideoReader hReader, int32_t* pValue);

/** Sets *pValue to the frame rate in frames per second. Results: K_OK, the checks
    above. */
KResult KVideoReaderGetFrameRate(HKVideoReader hReader, double* pValue);

/** Reads the next frame: frames 0, 1, 2, ... after creation. The new *phFrame (a kpfRgb
    image) is the caller's: release it with KObjectFree. Results: K_OK, the checks
    above, K_E_END_OF_STREAM after the last frame or when no frame can be decoded,
    K_E_FORMAT ("The video file's data for the frame is damaged") for a frame whose
    data was cut off or changed, as KVideoReaderGetFrame refuses it: no image is handed
    out, and the next call reads the frame after it. */
KResult KVideoReaderReadFrame(HKVideoReader hReader, HKImage* phFrame);

/** Reads the frame with that number exactly; the next KVideoReaderReadFrame returns it
    again. The new *phFrame is the caller's: release it with KObjectFree. Results: K_OK,
    the checks above, K_E_ARGUMENT_OUT_OF_RANGE for a number below 0 or not below the
    frame count, K_E_END_OF_STREAM ("The video file ended before the frame") when the
    file no longer reaches the frame (it was cut short since it was opened; once seen,
    each later request beyond the cut fails at once, and the frames before it still
    come), K_E_FORMAT ("The video file's data for the frame is damaged") when the
    frame's data is no longer what it was at open: read short where the end of the file
    cuts through it, lost so that another picture would stand in its place, or
    predicted from such a frame; also when a file of unchanged size no longer reaches
    the frame. A frame decoded from data that was damaged already when the file was
    opened comes as FFmpeg decodes it, with the damage concealed as far as the decoder
    can: the same picture for the same number on every call, in any order. K_E_FAILED
    when no image can be made. */
KResult KVideoReaderGetFrame(HKVideoReader hReader, int32_t frameIndex, HKImage* phFrame);

/** Goes back to frame 0. Results: K_OK, the handle check above, K_E_FAILED when the
    seek fails. */
KResult KVideoReaderRewind(HKVideoReader hReader);

K_EXTERN_C_END

#endif /* KVIDEOREADER_H */
