// Pictures from the frames of a video file; every frame is named after the file.
#pragma once

#include <memory>

#include "ImageLoader.h"
#include "wxKVideo.h"

class VideoLoader : public ImageLoader {
 public:
  VideoLoader() = default;
  // A loader over a known file (a recording): Open may follow at once.
  explicit VideoLoader(const wxString& fileName) : fileName_(fileName) {}

  bool ChooseSource(wxWindow* parent) override;
  // False, without an exception, when the file does not open as a video.
  bool Open() override;
  int GetCount() override;
  Kestrel::Images::wxKImage* GetImage(int index) override;
  wxString GetName(int) override { return fileName_; }

 private:
  wxString fileName_;
  std::unique_ptr<Kestrel::Video::wxKVideoReader> reader_;
};
