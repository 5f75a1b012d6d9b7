/// @file wxKVideo.h
/// Video files for reading and recording as wx objects. Readers and writers claim
/// their handles: deleting a writer wrapper finishes its file.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "KVideoReader.h"
#include "KVideoWriter.h"
#include "wxKImage.h"
#include "wxKObject.h"

namespace Kestrel {
namespace Video {

/// A video file opened for reading frames. Failures are thrown as new
/// Kestrel::wxKException* objects that the catcher deletes.
class wxKVideoReader : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKVideoReader);

 public:
  static const KType* nativeType;

  /// Opens fileName; the video library's failure to open it is thrown. The name goes to
  /// KVideoReaderCreateFromFileW, converted to the locale's multibyte encoding: a name
  /// outside ASCII needs a locale that holds its letters (a GTK program gets the user's
  /// locale when wxWidgets starts); in the "C" locale it is thrown as K_E_FORMAT.
  explicit wxKVideoReader(const wxString& fileName);

  /// The number of frames in the file.
  int32_t GetFrameCount() const;
  /// A new frame owned by the caller.
  /// The video library's refusals come through wxKCheck, as a wxKException* whose object
  /// is of the code's class: wxKArgumentOutOfRangeException for an index below 0
  /// or not below the frame count; for a frame that cannot be decoded wxKException
  /// itself (K_E_FAILED), wxKEndOfStreamException (K_E_END_OF_STREAM) when the file
  /// ended before the frame (cut while open), wxKFormatException (K_E_FORMAT) when its
  /// data is damaged.
  Images::wxKImage* GetFrame(int32_t frameIndex);
};

/// Wrapper of a video writer's options object.
class wxKVideoWriterOptions : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKVideoWriterOptions);

 public:
  static const KType* nativeType;
  /// Checks hOptions (wxKObject's constructor failures); with claimHandle it is freed with the wrapper.
  wxKVideoWriterOptions(HKObject hOptions, bool claimHandle) : wxKObject(hOptions, nativeType, claimHandle) {}
};

/// A video file being recorded; deleting the wrapper finishes the file. Deleting one
/// that was given no frame leaves no file: nothing is made, and a file that stood at
/// the name keeps what it had (see KVideoWriterFinish). Failures are thrown as new
/// Kestrel::wxKException* objects that the catcher deletes.
class wxKVideoWriter : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKVideoWriter);

 public:
  static const KType* nativeType;

  /// Creates fileName for frames of width x height at frameRate; pOptions (NULL: the
  /// defaults) stays the caller's. The video library's refusal is thrown. The name goes
  /// to KVideoWriterCreateW, converted to the locale's multibyte encoding as for
  /// wxKVideoReader (K_E_FORMAT in the "C" locale for a name outside ASCII).
  wxKVideoWriter(const wxString& fileName, int32_t width, int32_t height, double frameRate,
                 const wxKVideoWriterOptions* pOptions = nullptr);

  /// Appends one frame; the frame stays the caller's.
  void WriteFrame(const Images::wxKImage& frame);
};

}  // namespace Video
}  // namespace Kestrel
