/*
 * Wraps the flat video reader and writer functions in objects. A helper first obtains the native
 * handle, then the constructor passes it to the wxKObject base as claimed, so the wrapper owns it
 * from there on. Native results go through wxKCheck, which throws on failure.
 */
#include "wxKVideo.h"

#include "wxKException.h"

namespace Kestrel {
namespace Video {

namespace {

// A file that can't be opened throws here, while the base's arguments are still being evaluated,
// so no reader object comes into being.
HKObject OpenReader(const wxString& fileName) {
  HKObject hReader = nullptr;
  wxKCheck(KVideoReaderCreateFromFileW(fileName.wc_str(), &hReader));
  return hReader;
}

HKObject CreateWriter(const wxString& fileName, int32_t width, int32_t height, double frameRate,
                      const wxKVideoWriterOptions* pOptions) {
  HKObject hWriter = nullptr;
  wxKCheck(KVideoWriterCreateW(fileName.wc_str(), width, height, frameRate,
                               pOptions ? pOptions->GetHandle() : nullptr, &hWriter));
  return hWriter;
}

}  // namespace

// The base releases the new handle itself when its checks refuse it.
wxKVideoReader::wxKVideoReader(const wxString& fileName) : wxKObject(OpenReader(fileName), nativeType, true) {}

int32_t wxKVideoReader::GetFrameCount() const {
  int32_t count = 0;
  wxKCheck(KVideoReaderGetFrameCount(GetHandle(), &count));
  return count;
}

Images::wxKImage* wxKVideoReader::GetFrame(int32_t frameIndex) {
  HKObject hFrame = nullptr;
  wxKCheck(KVideoReaderGetFrame(GetHandle(), frameIndex, &hFrame));
  // A failed read has already thrown, so this only wraps a handle the reader has just delivered.
  return Images::wxKImage::FromNewHandle(hFrame);
}

wxKVideoWriter::wxKVideoWriter(const wxString& fileName, int32_t width, int32_t height, double frameRate,
                               const wxKVideoWriterOptions* pOptions)
    : wxKObject(CreateWriter(fileName, width, height, frameRate, pOptions), nativeType, true) {}

void wxKVideoWriter::WriteFrame(const Images::wxKImage& frame) {
  wxKCheck(KVideoWriterWriteFrame(GetHandle(), frame.GetHandle()));
}

}  // namespace Video
}  // namespace Kestrel
