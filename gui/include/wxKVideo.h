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

class wxKVideoReader : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKVideoReader);

 public:
  static const KType* nativeType;

  explicit wxKVideoReader(const wxString& fileName);

  int32_t GetFrameCount() const;
  /// A new frame owned by the caller.
  Images::wxKImage* GetFrame(int32_t frameIndex);
};

class wxKVideoWriterOptions : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKVideoWriterOptions);

 public:
  static const KType* nativeType;
  wxKVideoWriterOptions(HKObject hOptions, bool claimHandle) : wxKObject(hOptions, nativeType, claimHandle) {}
};

class wxKVideoWriter : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKVideoWriter);

 public:
  static const KType* nativeType;

  wxKVideoWriter(const wxString& fileName, int32_t width, int32_t height, double frameRate,
                 const wxKVideoWriterOptions* pOptions = nullptr);

  void WriteFrame(const Images::wxKImage& frame);
};

}  // namespace Video
}  // namespace Kestrel
