/** @file
    Video writer: creates a video file and appends 8-bit RGB frames. The container and
    codec follow from the file name's extension (an unknown one gives MPEG); the
    extension of a picture format (".png", ".jpg", ...) is refused. Size and frame rate
    are fixed at creation. Through a symbolic link the video replaces the file the link
    points to, or is made where it points when nothing is there yet; the link stays. The file is complete once KVideoWriterFinish
    ran, or once the writer is released with KObjectFree, which finishes it unless
    that was done (a failure then is left in the last-error record). A failed create
    leaves no file behind. Functions given a handle check it first: K_E_ARGUMENT_NULL for
    NULL, K_E_ARGUMENT for a handle of another type.

    File names: the narrow (A) functions hand the name's bytes to FFmpeg unchanged, in
    whatever encoding the file system takes, so the locale plays no part. The wide (W)
    functions convert the name to the locale's multibyte encoding first, so a name
    outside ASCII needs a program that called setlocale with a locale that holds its
    letters; in the "C" locale of a program that never did, the conversion fails with
    K_E_FORMAT. */
#ifndef KVIDEOWRITER_H
#define KVIDEOWRITER_H

#include "KImage.h"
#include "KObject.h"

K_EXTERN_C_BEGIN

/** The handle of a video writer (KVideoWriterCreateA); released with KObjectFree. */
typedef HKObject HKVideoWriter;
/** The handle of writer options, made with KObjectCreate and released with KObjectFree. */
typedef HKObject HKVideoWriterOptions;

/** The type record of writer options; options carry no settings yet, and are made with
    KObjectCreate of this type. Never NULL. */
const KType* KVideoWriterOptionsTypeOf(void);

/** The type record of writers, for KObjectIsOfType. Never NULL. */
const KType* KVideoWriterTypeOf(void);

/** Creates the named local file (never read as a URL or protocol) for frames of width
    by height pixels at frameRate frames per second (at least 1); hOptions may be NULL.
    The new *phWriter is the caller's: release it with KObjectFree, which finishes the
    file; on failure it is NULL and no file is left. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for a frame rate below 1, K_E_OUT_OF_MEMORY, K_E_FAILED when FFmpeg
    cannot make the container, the encoder or the file (the cause is in the last-error
    message: "The extension names a picture format, not a video container", "The
    container's video codec does not take YUV 4:2:0 pictures", "The codec cannot encode
    frames of this size or rate", "The folder of the video file does not exist", ...). */
KResult KVideoWriterCreateA(const char* szFileName, int32_t width, int32_t height, double frameRate,
                            HKVideoWriterOptions hOptions, HKVideoWriter* phWriter);

/** KVideoWriterCreateA with a wide name, converted to the C library's multibyte text;
    also fails with the conversion's result. */
KResult KVideoWriterCreateW(const KChar* szFileName, int32_t width, int32_t height, double frameRate,
                            HKVideoWriterOptions hOptions, HKVideoWriter* phWriter);

/** Encodes and appends one frame, which stays the caller's: a kpfRgb image of the
    writer's size (any row stride). Results: K_OK, the handle check above,
    K_E_ARGUMENT_NULL for a NULL frame, K_E_NOT_SUPPORTED for a frame of another format
    or size, K_E_INVALID_OPERATION after KVideoWriterFinish, K_E_OUT_OF_MEMORY,
    K_E_FAILED when the frame cannot be encoded or written ("No space is left for the
    video file", "The video file would exceed the file size limit", ...): the new
    video is then given up, and later frames and KVideoWriterFinish fail too. */
KResult KVideoWriterWriteFrame(HKVideoWriter hWriter, HKImage hFrame);

/** Encodes the frames the encoder still holds, writes the trailer and closes the file;
    a second call gives the first one's result and message. Results: K_OK, the handle
    check above, K_E_FAILED when any of it failed, with the cause as
    KVideoWriterWriteFrame gives it ("No space is left for the video file", "The video
    file would exceed the file size limit"; "Finishing the video file failed" after a
    failed frame or when FFmpeg names no cause), or when the complete file cannot take
    the name ("Permission to replace the video file was denied" for another user's file
    in a sticky folder, "The video file is a mount point, which cannot be replaced"):
    nothing of the new video is left then, and the name keeps what it had. A writer that was given no frame makes no file:
    K_E_INVALID_OPERATION ("No frame was written, so no video file was made"), and the
    name keeps what it had, as after a failure. */
KResult KVideoWriterFinish(HKVideoWriter hWriter);

K_EXTERN_C_END

#endif /* KVIDEOWRITER_H */
