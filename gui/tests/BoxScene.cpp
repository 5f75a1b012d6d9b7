/*
 * Prepares a recognition test: a picture of a box, a scene containing it and an engine that is
 * taught the box. Load comes first and LearnAndAdd works on what it loaded. ReferenceCorners
 * computes the expected corners separately from the engine, and the free functions turn an outline
 * into points and measure its distance from them.
 */
#include "BoxScene.h"

#include <cmath>
#include <limits>

#include <opencv2/imgcodecs.hpp>

#include "SiftReference.h"
#include "TestData.h"

using Kestrel::Images::wxKImage;
using Kestrel::Orbiscan::wxOBEngine;
using Kestrel::Orbiscan::wxOBModel;
using Kestrel::Orbiscan::wxOBShape;

namespace KGuiTest {

namespace {

// Gives null when the data file has no path, which makes Load return null instead of throwing.
std::unique_ptr<wxKImage> LoadPicture(const char* name) {
  const std::string path = KTest::DataFile(name);
  if (path.empty()) return nullptr;
  return std::unique_ptr<wxKImage>(wxKImage::FromFile(wxString::FromUTF8(path.c_str())));
}

}  // namespace

std::unique_ptr<BoxScene> BoxScene::Load() {
  auto loaded = std::make_unique<BoxScene>();
  loaded->box = LoadPicture("box.png");
  loaded->scene = LoadPicture("box_in_scene.png");
  if (!loaded->box || !loaded->scene) return nullptr;
  HKObject hEngine = nullptr;
  Kestrel::wxKCheck(OBEngineCreate(&hEngine));
  // Claims the handle, so the engine is freed together with its wrapper.
  loaded->engine = std::make_unique<wxOBEngine>(hEngine, true);
  return loaded;
}

int32_t BoxScene::LearnAndAdd() {
  // The outline runs 5 pixels inside the picture's edges. The last pixel column is width - 1, so a
  // box 324 wide gets its right side at 318.
  const double right = box->GetWidth() - 1.0 - 5.0, bottom = box->GetHeight() - 1.0 - 5.0;
  wxOBShape outline;
  for (const KPointD& corner : {KPointD{5, 5}, KPointD{right, 5}, KPointD{right, bottom}, KPointD{5, bottom}})
    outline.GetPoints()->Add(corner);
  learned.reset(engine->CreateModel());
  wxOBShape* shapes[] = {&outline};
  uint32_t refId = 0;
  int32_t status = 0;
  // Teaches one item, given by its outline alone, without a mask.
  engine->GetLearning()->UpdateModel(learned.get(), box.get(), 1, nullptr, shapes, &refId, &status);
  int32_t generalizeStatus = 0;
  generalized.reset(engine->GetLearning()->GeneralizeModel(learned.get(), &generalizeStatus));
  // Only the generalized model is added, and only if there is one. The returned status is that of
  // UpdateModel, so a caller has to look at generalized to learn whether this step gave a model.
  if (generalized) engine->GetRecognition()->AddModel(generalized.get(), kBoxModelId);
  return status;
}

std::vector<cv::Point2f> BoxScene::ReferenceCorners() const {
  return KTest::SiftMappedCorners(cv::imread(KTest::DataFile("box.png"), cv::IMREAD_GRAYSCALE),
                                  cv::imread(KTest::DataFile("box_in_scene.png"), cv::IMREAD_GRAYSCALE));
}

// Returns the largest distance between corners of equal index, so both lists must start at the
// same corner and run the same way round. Offsets of 3, 4 and 1, 0 give 5. Lists of different
// length give infinity, which exceeds any finite tolerance.
double CornerDistance(const std::vector<KPointD>& outline, const std::vector<cv::Point2f>& reference) {
  if (outline.size() != reference.size()) return std::numeric_limits<double>::infinity();
  double worst = 0.0;
  for (size_t i = 0; i < outline.size(); ++i)
    worst = std::max(worst, std::hypot(outline[i].X - reference[i].x, outline[i].Y - reference[i].y));
  return worst;
}

std::vector<KPointD> PointsOf(const wxOBShape& shape) {
  // CopyTo is given no length, so the vector must already have room for every point.
  std::vector<KPointD> points(static_cast<size_t>(shape.GetPoints()->GetCount()));
  if (!points.empty()) shape.GetPoints()->CopyTo(points.data());
  return points;
}

}  // namespace KGuiTest
