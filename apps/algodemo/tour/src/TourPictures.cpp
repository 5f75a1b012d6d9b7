/*
 * Supplies the pair of pictures for the tour, taking the data folder's files when both exist and
 * otherwise drawing a pair in the scratch folder. The drawn object and the clutter of the scene
 * come from the same texture routine with different seeds, and the object is then resampled into
 * the scene, turned and shrunk. Fixed seeds make the pair the same on every run.
 */
#include "TourPictures.h"

#include "TourDriving.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>

namespace {

const int kModelWidth = 200, kModelHeight = 150;
const int kSceneWidth = 480, kSceneHeight = 360;
// How the object lies in the scene: turned by 20 degrees, at 80 % of its size.
const double kSceneAngle = 20.0 * M_PI / 180.0;
// Scene size over model size, so the lookup from scene to model divides by it.
const double kSceneScale = 0.8;

// Small linear congruential generator, repeatable for a given seed.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next(uint32_t range) {
    // Unsigned arithmetic wraps at 32 bits by definition. The shift drops the low bits, which
    // repeat soonest in such a generator. `range` must not be 0. Seed 7 gives the state
    // 1025555898, and Next(200) returns 77.
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % range;
  }

 private:
  uint32_t state_;
};

// Boxes and bars of many grey levels (plenty of corners for keypoints), softened by a
// 3 x 3 mean so that edges are not single steps.
std::vector<uint8_t> Texture(int width, int height, uint32_t seed, int shapes) {
  Random random(seed);
  // The ground level depends on the seed: 67 for seed 7, 94 for seed 1234.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, static_cast<uint8_t>(60 + seed % 120));
  for (int i = 0; i < shapes; i++) {
    const int left = static_cast<int>(random.Next(width)), top = static_cast<int>(random.Next(height));
    // Sides run from 3 to 26 pixels. Boxes are cut off at the right and bottom borders, and later
    // ones cover earlier ones.
    const int boxWidth = 3 + static_cast<int>(random.Next(24)), boxHeight = 3 + static_cast<int>(random.Next(24));
    const uint8_t level = static_cast<uint8_t>(random.Next(256));
    for (int y = top; y < std::min(height, top + boxHeight); y++)
      for (int x = left; x < std::min(width, left + boxWidth); x++) pixels[static_cast<size_t>(y) * width + x] = level;
  }
  // A second buffer, so that the mean reads unsoftened neighbours throughout.
  std::vector<uint8_t> soft(pixels.size());
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      int sum = 0, count = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int sx = x + dx, sy = y + dy;
          // Neighbours outside the picture are left out of both sum and count: a corner averages 4
          // pixels, a border pixel 6, an inner one 9.
          if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
          sum += pixels[static_cast<size_t>(sy) * width + sx];
          count++;
        }
      soft[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(sum / count);
    }
  }
  return soft;
}

// `pixels` must hold width * height values, as its size sets how much of the image is written.
wxImage GreyImage(const std::vector<uint8_t>& pixels, int width, int height) {
  wxImage image(width, height);
  unsigned char* rgb = image.GetData();
  for (size_t i = 0; i < pixels.size(); i++) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = pixels[i];
  return image;
}

// Bilinear sample of the model at (x, y); false outside it.
bool SampleModel(const std::vector<uint8_t>& model, double x, double y, uint8_t* value) {
  // Leaves `value` untouched when it returns false.
  if (x < 0 || y < 0 || x > kModelWidth - 1 || y > kModelHeight - 1) return false;
  // The cell's left column stops one short of the last, so that x0 + 1 stays inside: x = 199 gives
  // x0 = 198 and fx = 1, which is column 199 exactly.
  const int x0 = std::min(static_cast<int>(x), kModelWidth - 2), y0 = std::min(static_cast<int>(y), kModelHeight - 2);
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int px, int py) { return static_cast<double>(model[static_cast<size_t>(py) * kModelWidth + px]); };
  const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  *value = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
  return true;
}

}  // namespace

bool WriteGeneratedPair(const wxString& modelPath, const wxString& scenePath) {
  Tour::AddPngHandler();
  const std::vector<uint8_t> model = Texture(kModelWidth, kModelHeight, 7, 220);
  std::vector<uint8_t> scene = Texture(kSceneWidth, kSceneHeight, 1234, 700);
  // Each scene pixel looks up the model point it shows (the inverse of turn and scale
  // about the scene's centre), so the object has no holes.
  const double cosine = std::cos(kSceneAngle), sine = std::sin(kSceneAngle);
  for (int y = 0; y < kSceneHeight; y++) {
    for (int x = 0; x < kSceneWidth; x++) {
      const double dx = x - kSceneWidth / 2.0, dy = y - kSceneHeight / 2.0;
      // The scene's centre (240, 180) maps to the model's centre (100, 75). A point 80 pixels
      // right of it is 100 model pixels away, at about (194, 40.8).
      const double mx = (cosine * dx + sine * dy) / kSceneScale + kModelWidth / 2.0;
      const double my = (-sine * dx + cosine * dy) / kSceneScale + kModelHeight / 2.0;
      uint8_t value;
      // Where the lookup falls outside the model, the clutter stays.
      if (SampleModel(model, mx, my, &value)) scene[static_cast<size_t>(y) * kSceneWidth + x] = value;
    }
  }
  return GreyImage(model, kModelWidth, kModelHeight).SaveFile(modelPath, wxBITMAP_TYPE_PNG) &&
         GreyImage(scene, kSceneWidth, kSceneHeight).SaveFile(scenePath, wxBITMAP_TYPE_PNG);
}

TourPictures FindTourPictures(const wxString& dataDir, const wxString& scratchDir) {
  TourPictures pictures;
  pictures.model = wxFileName(dataDir, "box.png").GetFullPath();
  pictures.scene = wxFileName(dataDir, "box_in_scene.png").GetFullPath();
  // Both files are needed; if one is missing, the pair is generated as a whole, so object and
  // scene still match.
  if (wxFileExists(pictures.model) && wxFileExists(pictures.scene)) return pictures;
  pictures.model = wxFileName(scratchDir, "object.png").GetFullPath();
  pictures.scene = wxFileName(scratchDir, "scene.png").GetFullPath();
  pictures.generated = true;
  // The emptied model path is the sign of failure; the scene path and `generated` stay set.
  if (!WriteGeneratedPair(pictures.model, pictures.scene)) pictures.model.clear();
  return pictures;
}
