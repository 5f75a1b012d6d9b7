/** @file
    The load/save family that every image format module offers, written out in each
    module's header (KBmp.h, KIHead.h, KJpeg.h, KJpeg2000.h, KPng.h, KTiff.h, KWsq.h)
    with the module's prefix and records:

    - loads from a stream, from memory and from a file name (wide or narrow), each with
      and without flags and an information record (...Ex);
    - header-only loads (...LoadImageInfoFrom...);
    - reads on an image file opened through the format registry (...ImageFileRead...);
    - saves with an options record (...Ex), with the module's preset, or with the preset
      and one value changed (...With...), and the options, check and encoder they use;
    - the entries the registry's format descriptor calls (...Format...).

    Rules every member keeps: it clears the calling thread's last error first and
    records its own failure there (KErrorGetLast), an argument's failure with the
    argument's name as the parameter ("hImage is NULL", parameter hImage); a caller's stream stays open,
    positioned after what was read or written; every image a load returns is the
    caller's, released with KObjectFree; every buffer a memory save returns is the
    caller's, released with KFree; a save to a file name replaces an old file only once
    the new one is completely written, and treats links, FIFOs, devices and files the
    caller may not write as KImageFormatSaveImageToFileW does. The members use no shared state: several
    threads may call them at once on different images and streams.

    File names as in KImageFormat.h: bytes (UTF-8 or not) handed to the system unchanged
    for the narrow (A) members, converted through the locale for the wide (W) members. */
#ifndef KFORMATMODULE_H
#define KFORMATMODULE_H

#include "KFileStream.h"
#include "KImageFile.h"
#include "KImageFormat.h"

#endif /* KFORMATMODULE_H */
