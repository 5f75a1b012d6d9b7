#include "BoxPictures.h"

#include "TestData.h"

namespace AlgoTest {

std::unique_ptr<Kestrel::Images::wxKImage> LoadPicture(const char* name) {
  const std::string path = KTest::DataFile(name);
  if (path.empty()) return nullptr;
  return std::unique_ptr<Kestrel::Images::wxKImage>(
      Kestrel::Images::wxKImage::FromFile(wxString::FromUTF8(path.c_str())));
}

std::vector<wxPoint> Rectangle(int left, int top, int right, int bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

std::vector<wxPoint> InsetOutline(const Kestrel::Images::wxKImage& image, int inset) {
  const int right = static_cast<int>(image.GetWidth()) - 1 - inset;
  const int bottom = static_cast<int>(image.GetHeight()) - 1 - inset;
  return Rectangle(inset, inset, right, bottom);
}

}  // namespace AlgoTest
