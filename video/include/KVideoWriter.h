/* Video writer: creates a video file and appends 8-bit RGB frames. The container and
   codec follow from the file name's extension (an unknown one gives MPEG); size and
   frame rate are fixed at creation. The file is complete once KVideoWriterFinish
   ran, or once the writer is released with KObjectFree, which finishes it unless
   that was done (a failure then is left in the last-error record). A failed create
   leaves no file behind. */
#ifndef KVIDEOWRITER_H
#define KVIDEOWRITER_H

#include "KImage.h"
#include "KObject.h"

K_EXTERN_C_BEGIN

typedef HKObject HKVideoWriter;
typedef HKObject HKVideoWriterOptions;

/* Options carry no settings yet; create them with KObjectCreate. */
const KType* KVideoWriterOptionsTypeOf(void);
const KType* KVideoWriterTypeOf(void);

/* frameRate must be at least 1; hOptions may be NULL. The name is a local file's
   name, never a URL or protocol. */
KResult KVideoWriterCreateA(const char* szFileName, int32_t width, int32_t height, double frameRate,
                            HKVideoWriterOptions hOptions, HKVideoWriter* phWriter);
KResult KVideoWriterCreateW(const KChar* szFileName, int32_t width, int32_t height, double frameRate,
                            HKVideoWriterOptions hOptions, HKVideoWriter* phWriter);

/* hFrame: a kpfRgb image of the writer's size (any row stride); -6 otherwise. */
KResult KVideoWriterWriteFrame(HKVideoWriter hWriter, HKImage hFrame);

/* Encodes the frames the encoder still holds, writes the trailer and closes the
   file: 0, or -1 when any of it failed (a full disk, for example), and then the
   file is incomplete. Frames written after it are refused with -7. */
KResult KVideoWriterFinish(HKVideoWriter hWriter);

K_EXTERN_C_END

#endif /* KVIDEOWRITER_H */
