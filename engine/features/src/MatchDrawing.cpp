/*
 * Draws the result of a keypoint match into a caller's RGB image: outlines, boxes, keypoint
 * markers and the lines between paired keypoints. The stacked drawings put the test picture at the
 * top and the model picture below it, so anything in model coordinates is shifted down by the test
 * picture's height. A record's similarity leads from model to test coordinates; the warped
 * drawings need the opposite direction, and the perspective ones fit a projective map to the pairs
 * and fall back to the similarity when that fails. The public functions check pointers and image
 * formats before they draw, and return silently when a check fails. Pixels are copied first and
 * marks drawn afterwards, since a later copy would cover them.
 */
#include "MatchDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "KException.h"
#include "OBDrawing.h"
#include "OBGeometry.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// RGB order: the outputs are kpfRgb images.
const cv::Scalar kRed(255, 0, 0);
const cv::Scalar kYellow(255, 255, 0);
const cv::Scalar kBlue(0, 0, 255);
constexpr double kDirectionLineLength = 30.0;
// Pixel positions beyond this are far off any picture; clamping keeps the integer
// conversion defined for points that a wild transform throws away.
constexpr double kPixelClamp = 1048576.0;
// Keeps a circle's radius bounded when a tiny or zero record scale makes the quotient huge or
// infinite.
constexpr double kRadiusClamp = 16384.0;

int TruncatePixel(double v) {
  // Only a NaN differs from itself. Without this line it would come out as the positive clamp,
  // because its comparisons in std::min are false.
  if (!(v == v)) return 0;
  // The cast drops the fraction towards zero: 3.9 becomes 3 and -3.9 becomes -3.
  return static_cast<int>(std::max(-kPixelClamp, std::min(kPixelClamp, v)));
}

int TruncateRadius(double v) {
  // Zero, negative and NaN radii all become 0, as cv::circle does not accept a negative radius.
  if (!(v > 0.0)) return 0;
  return static_cast<int>(std::min(kRadiusClamp, v));
}

// CopyRows and the colour constants rely on this format of three 8-bit channels, so the drawing
// functions test it before they touch a pixel.
bool IsRgb(const IplImage* image) { return image->nChannels == 3 && image->depth == kIplDepth8U; }

cv::Mat View(const IplImage* image) { return MatView(*image); }

// Row r of src to row r + rowOffset of dst, width * 3 bytes, clipped to dst.
void CopyRows(const cv::Mat& src, cv::Mat& dst, int rowOffset) {
  // A 480-row model placed at row 480 of a 900-row output gets min(480, 420) = 420 rows. When the
  // offset lies beyond the output the number is negative and the loop does not run.
  const int rows = std::min(src.rows, dst.rows - rowOffset);
  // A wider source loses its right side; in a wider output the pixels to the right keep what they
  // held before.
  const size_t bytes = static_cast<size_t>(std::min(src.cols, dst.cols)) * 3;
  for (int r = 0; r < rows; ++r) std::memcpy(dst.ptr(r + rowOffset), src.ptr(r), bytes);
}

// The record's pairs whose indices lie inside both templates: a record may come from
// another matcher run or from outside, and its indices are read as array offsets.
std::vector<KeypointIndexPair> CheckedPairs(const MatchRecord& record, const FtrTemplateKMSF& test,
                                            const FtrTemplateKMSF& model) {
  std::vector<KeypointIndexPair> pairs;
  // The signed 64-bit counts let the signed indices be compared with unsigned 32-bit counts
  // without a conversion that would make a negative index look large.
  const int64_t testCount = test.Count(), modelCount = model.Count();
  pairs.reserve(static_cast<size_t>(record.pairs.GetCount()));
  for (int32_t i = 0; i < record.pairs.GetCount(); ++i) {
    const KeypointPair& p = *record.pairs.Get(i);
    // A bad pair is skipped and the rest stay in the record's order, so the result can be shorter
    // than the record or empty.
    if (p.testIndex < 0 || p.testIndex >= testCount || p.modelIndex < 0 || p.modelIndex >= modelCount) continue;
    pairs.push_back(KeypointIndexPair{static_cast<uint32_t>(p.testIndex), static_cast<uint32_t>(p.modelIndex)});
  }
  return pairs;
}

void CopyOutline(const OBShape& from, OBShape& to) {
  // The transforms below change a shape in place, so they work on this copy and leave the caller's
  // outline as it was.
  to.MutablePoints() = from.Points();
  to.StoreHeading(from.Heading());
}

// The outline mapped into the test picture by the record's similarity transform.
void MapOutline(const MatchRecord& record, const OBShape& outline, OBShape& mapped) {
  CopyOutline(outline, mapped);
  AffineTransformShape(record.angle, record.centerX, record.centerY, record.scale, record.shiftX, record.shiftY,
                       &mapped);
}

// The outline moved down below the test picture, over the model picture of a
// stacked output.
void MoveOutline(const OBShape& outline, int testHeight, OBShape& moved) {
  CopyOutline(outline, moved);
  // With a test picture 480 rows high, an outline point at y = 10 lands at y = 490 of the stacked
  // output.
  const KPointD offset{0.0, static_cast<double>(testHeight)};
  moved.Translate(&offset);
}

OBBox MapBox(const MatchRecord& record, const OBBox& box) {
  OBBox mapped;
  AffineTransformBox(record.angle, record.centerX, record.centerY, record.scale, record.shiftX, record.shiftY, &box,
                     &mapped);
  return mapped;
}

// The projective map from test picture points to model picture points fitted to the
// record's pairs, and its inverse; false when the pairs do not determine one.
bool FitPerspective(const std::vector<KeypointIndexPair>& pairs, const FtrTemplateKMSF& test,
                    const FtrTemplateKMSF& model, cv::Mat& testToModel, cv::Mat& modelToTest) {
  try {
    // The test points come first, which sets the direction of the fitted map: test picture to
    // model picture.
    EstimatePerspectiveTransform(testToModel, test.Coordinates(), model.Coordinates(), pairs.data(),
                                 static_cast<int>(pairs.size()));
  } catch (Kestrel::KException* e) {
    // Only the arithmetic error means that the pairs give no map; any other exception goes on to
    // the caller. Exceptions are thrown as pointers, so the one handled here must be deleted.
    if (e->GetCode() != K_E_ARITHMETIC) throw;
    delete e;
    return false;
  }
  return CvGuard([&] {
    // cv::invert returns 0 for a singular matrix under LU decomposition.
    if (cv::invert(testToModel, modelToTest, cv::DECOMP_LU) == 0.0) return false;
    // LU reports only an exactly singular matrix. Pairs whose model points lie on
    // one line give a matrix singular within single precision, whose "inverse" throws
    // the outline millions of pixels away: it must give the identity back.
    const cv::Mat product =
        cv::Mat_<double>(testToModel) * cv::Mat_<double>(modelToTest) - cv::Mat::eye(3, 3, CV_64F);
    double worst = 0.0;
    // The largest absolute entry of product is the worst departure from the identity: an entry
    // 0.002 off rejects the map, while one 0.0001 off is accepted.
    cv::minMaxIdx(cv::abs(product), nullptr, &worst);
    // checkRange turns down an inverse that holds infinities or NaN.
    return cv::checkRange(modelToTest) && worst < 1e-3;
  });
}

// Where a 2 x 3 or 3 x 3 single-precision map sends (x, y).
cv::Point2d MapPoint(const cv::Mat& m, double x, double y) {
  // The elements are read as float, so the matrix must be single precision; the sums are carried
  // out in double.
  const float* r0 = m.ptr<float>(0);
  const float* r1 = m.ptr<float>(1);
  const double u = r0[0] * x + r0[1] * y + r0[2], v = r1[0] * x + r1[1] * y + r1[2];
  // A 2 x 3 map has no third row and needs no division.
  if (m.rows == 2) return cv::Point2d(u, v);
  const float* r2 = m.ptr<float>(2);
  const double w = r2[0] * x + r2[1] * y + r2[2];
  // A point with w = 0 becomes infinite or NaN; TruncatePixel turns both into defined pixel values
  // for the callers that draw.
  return cv::Point2d(u / w, v / w);
}

// Takes six pointers; callers with a seventh test it beside the call.
bool HaveAll(const void* a, const void* b, const void* c, const void* d, const void* e, const void* f) {
  return a && b && c && d && e && f;
}

// The test picture (warped by testToModel into model picture coordinates) over the
// model picture, the record's pairs marked, and the outline over both halves.
void DrawWarped(const MatchRecord& record, const IplImage* testImage, const IplImage* modelImage, IplImage* output,
                const FtrTemplateKMSF& test, const FtrTemplateKMSF& model, const OBShape& outline,
                const std::vector<KeypointIndexPair>& pairs, const cv::Mat& testToModel) {
  const cv::Mat testView = View(testImage), modelView = View(modelImage);
  cv::Mat out = View(output);
  const int testHeight = testView.rows;
  CvGuard([&] {
    cv::Mat warped;
    // The number of rows tells the two kinds of map apart: 2 for the similarity, 3 for the
    // projective map. MapPoint makes the same distinction, so the markers follow the warped
    // pixels.
    if (testToModel.rows == 2)
      WarpAffineLinear(testView, warped, testToModel);
    else
      WarpPerspectiveLinear(testView, warped, testToModel);
    CopyRows(warped, out, 0);
    // The model picture is copied second, so that it overwrites any warped rows that reach below
    // testHeight.
    CopyRows(modelView, out, testHeight);
    for (const KeypointIndexPair& p : pairs) {
      const uint32_t t = p.First, m = p.Second;
      const cv::Point2d mapped = MapPoint(testToModel, test.X[t], test.Y[t]);
      const cv::Point P(TruncatePixel(mapped.x), TruncatePixel(mapped.y));
      const cv::Point Q(TruncatePixel(model.X[m]), TruncatePixel(model.Y[m] + static_cast<double>(testHeight)));
      cv::circle(out, P, 3, kRed, 1, cv::LINE_8, 0);
      // The record's scale leads from model to test, so dividing by it brings the test keypoint's
      // size into model coordinates: scale 4 under a record scale of 2 gives radius 3 x 4 / 2 = 6.
      // The projective drawing uses this same factor.
      cv::circle(out, P, TruncateRadius(3.0 * test.scale[t] / record.scale), kRed, 1, cv::LINE_8, 0);
      cv::circle(out, Q, 3, kRed, 1, cv::LINE_8, 0);
      // Image rows grow downwards, so the negated angle makes a positive direction point up: with
      // record.angle 0, a direction of pi/2 ends 30 pixels above P. Subtracting record.angle turns
      // the line along with the warped picture.
      const double a = -static_cast<double>(test.direction[t]) - record.angle;
      cv::line(out, P,
               cv::Point(TruncatePixel(P.x + kDirectionLineLength * std::cos(a)),
                         TruncatePixel(P.y + kDirectionLineLength * std::sin(a))),
               kRed, 1, cv::LINE_8, 0);
      cv::line(out, P, Q, kBlue, 1, cv::LINE_8, 0);
      // The model picture is not warped, so its keypoints keep their own scale and, below, their
      // own direction.
      cv::circle(out, Q, TruncateRadius(3.0 * model.scale[m]), kRed, 1, cv::LINE_8, 0);
      const double b = -static_cast<double>(model.direction[m]);
      cv::line(out, Q,
               cv::Point(TruncatePixel(Q.x + kDirectionLineLength * std::cos(b)),
                         TruncatePixel(Q.y + kDirectionLineLength * std::sin(b))),
               kRed, 1, cv::LINE_8, 0);
    }
  });
  OBShape moved;
  MoveOutline(outline, testHeight, moved);
  DrawShape(out, moved, kRed);
  // The warped test picture lies in model picture coordinates: the outline as it is.
  DrawShape(out, outline, kRed);
}

cv::Mat SimilarityTestToModel(const MatchRecord& record) {
  cv::Mat w;
  // The inverse is needed because the record's parameters map model points into the test picture,
  // as MapOutline uses them, while the warp here runs from test to model.
  BuildInverseAffineMatrix(w, static_cast<float>(record.angle), static_cast<float>(record.centerX),
                           static_cast<float>(record.centerY), static_cast<float>(record.scale),
                           static_cast<float>(record.shiftX), static_cast<float>(record.shiftY));
  return w;
}

// The outline in the test picture: mapped by the fitted projective map, or by the
// record's similarity when the pairs do not determine one.
void MapOutlinePerspective(const MatchRecord& record, const FtrTemplateKMSF& test, const FtrTemplateKMSF& model,
                           const OBShape& outline, OBShape& mapped) {
  cv::Mat testToModel, modelToTest;
  // Both matrices are requested, but the outline lies in model coordinates and therefore goes
  // through modelToTest.
  if (!FitPerspective(CheckedPairs(record, test, model), test, model, testToModel, modelToTest)) {
    MapOutline(record, outline, mapped);
    return;
  }
  CopyOutline(outline, mapped);
  PerspectiveTransformShape(modelToTest, &mapped);
}

// The test picture over the model picture in out; false when a picture is not
// 24-bit RGB.
bool Stack(const IplImage* testImage, const IplImage* modelImage, IplImage* output, cv::Mat& out) {
  // The formats are tested before any pixel is copied, so a false result leaves the output
  // unchanged.
  if (!IsRgb(testImage) || !IsRgb(modelImage) || !IsRgb(output)) return false;
  const cv::Mat testView = View(testImage);
  out = View(output);
  CopyRows(testView, out, 0);
  // The model picture starts directly below the last row of the test picture, the same offset that
  // MoveOutline and the marker positions use.
  CopyRows(View(modelImage), out, testView.rows);
  return true;
}

// The outline mapped into the test picture in yellow, and as it is over the model
// picture; the similarity's drawing adds the moved outline's rectangle.
void DrawPair(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage, IplImage* output,
              const FtrTemplateKMSF* testTemplate, const FtrTemplateKMSF* modelTemplate, const OBShape* outline,
              bool perspective) {
  if (!HaveAll(record, testImage, modelImage, output, testTemplate, modelTemplate) || !outline) return;
  cv::Mat out;
  if (!Stack(testImage, modelImage, output, out)) return;
  OBShape mapped, moved;
  // The mapped outline belongs to the upper half and needs no shift, since the test picture starts
  // at row 0.
  if (perspective)
    MapOutlinePerspective(*record, *testTemplate, *modelTemplate, *outline, mapped);
  else
    MapOutline(*record, *outline, mapped);
  MoveOutline(*outline, testImage->height, moved);
  DrawShape(out, mapped, kYellow);
  DrawShape(out, moved, kYellow);
  // This rectangle encloses the outline over the model picture, not the one mapped into the test
  // picture.
  if (!perspective) DrawBox(out, moved.GetMinAreaRect(), kYellow);
}

// The outline mapped into a copy of the test picture in red; the similarity's drawing
// adds the mapped rectangle of the outline.
void DrawOverTest(const MatchRecord* record, const IplImage* testImage, IplImage* output,
                  const FtrTemplateKMSF* testTemplate, const FtrTemplateKMSF* modelTemplate, const OBShape* outline,
                  bool perspective) {
  // Both templates must be given even for the similarity, although only the projective branch
  // reads them.
  if (!HaveAll(record, testImage, output, testTemplate, modelTemplate, outline)) return;
  if (!IsRgb(testImage) || !IsRgb(output)) return;
  cv::Mat out = View(output);
  CopyRows(View(testImage), out, 0);
  OBShape mapped;
  if (perspective) {
    MapOutlinePerspective(*record, *testTemplate, *modelTemplate, *outline, mapped);
    DrawShape(out, mapped, kRed);
    return;
  }
  MapOutline(*record, *outline, mapped);
  DrawShape(out, mapped, kRed);
  // The rectangle is taken from the model outline and then mapped, so it turns with the match
  // instead of being fitted anew to the mapped points.
  DrawBox(out, MapBox(*record, outline->GetMinAreaRect()), kRed);
}

}  // namespace

void DrawMatchAffineWarped(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage,
                           IplImage* output, const FtrTemplateKMSF* testTemplate,
                           const FtrTemplateKMSF* modelTemplate, const OBShape* outline) {
  if (!HaveAll(record, testImage, modelImage, output, testTemplate, modelTemplate) || !outline) return;
  if (!IsRgb(testImage) || !IsRgb(modelImage) || !IsRgb(output)) return;
  // The pairs only place the markers here; the warp itself comes from the record's similarity
  // alone.
  DrawWarped(*record, testImage, modelImage, output, *testTemplate, *modelTemplate, *outline,
             CheckedPairs(*record, *testTemplate, *modelTemplate), SimilarityTestToModel(*record));
}

void DrawMatchPerspectiveWarped(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage,
                                IplImage* output, const FtrTemplateKMSF* testTemplate,
                                const FtrTemplateKMSF* modelTemplate, const OBShape* outline) {
  if (!HaveAll(record, testImage, modelImage, output, testTemplate, modelTemplate) || !outline) return;
  if (!IsRgb(testImage) || !IsRgb(modelImage) || !IsRgb(output)) return;
  // The same filtered pairs serve the fit and the markers, so an index outside the templates
  // reaches neither.
  const std::vector<KeypointIndexPair> pairs = CheckedPairs(*record, *testTemplate, *modelTemplate);
  cv::Mat testToModel, modelToTest;
  if (!FitPerspective(pairs, *testTemplate, *modelTemplate, testToModel, modelToTest))
    testToModel = SimilarityTestToModel(*record);
  DrawWarped(*record, testImage, modelImage, output, *testTemplate, *modelTemplate, *outline, pairs, testToModel);
}

void DrawMatchAffinePair(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage,
                         IplImage* output, const FtrTemplateKMSF* testTemplate, const FtrTemplateKMSF* modelTemplate,
                         const OBShape* outline) {
  // The last argument selects the record's similarity; DrawMatchPerspectivePair shares the rest of
  // the path and passes true.
  DrawPair(record, testImage, modelImage, output, testTemplate, modelTemplate, outline, false);
}

void DrawMatchPerspectivePair(const MatchRecord* record, const IplImage* testImage, const IplImage* modelImage,
                              IplImage* output, const FtrTemplateKMSF* testTemplate,
                              const FtrTemplateKMSF* modelTemplate, const OBShape* outline) {
  DrawPair(record, testImage, modelImage, output, testTemplate, modelTemplate, outline, true);
}

void DrawMatchAffine(const MatchRecord* record, const IplImage* testImage, IplImage* output,
                     const FtrTemplateKMSF* testTemplate, const FtrTemplateKMSF* modelTemplate,
                     const OBShape* outline) {
  // Only the test picture is drawn here, so the output needs no room for the model and the outline
  // is not shifted.
  DrawOverTest(record, testImage, output, testTemplate, modelTemplate, outline, false);
}

void DrawMatchPerspective(const MatchRecord* record, const IplImage* testImage, IplImage* output,
                          const FtrTemplateKMSF* testTemplate, const FtrTemplateKMSF* modelTemplate,
                          const OBShape* outline) {
  DrawOverTest(record, testImage, output, testTemplate, modelTemplate, outline, true);
}

void DrawAllMatchesAffine(const MatchingDetailsKMSF* details, const IplImage* testImage, const IplImage* modelImage,
                          IplImage* output, const FtrTemplateKMSF* testTemplate,
                          const FtrTemplateKMSF* modelTemplate, const OBBox* modelRectangle) {
  if (!HaveAll(details, testImage, modelImage, output, testTemplate, modelTemplate) || !modelRectangle) return;
  cv::Mat out;
  if (!Stack(testImage, modelImage, output, out)) return;
  const int testHeight = testImage->height;
  const FtrTemplateKMSF& test = *testTemplate;
  const FtrTemplateKMSF& model = *modelTemplate;
  for (int32_t i = 0; i < details->count; ++i) {
    const MatchRecord& record = *details->records[i];
    // The model rectangle is mapped by each record's own similarity, so several matches give
    // several boxes over the one test picture.
    DrawBox(out, MapBox(record, *modelRectangle), kYellow);
    CvGuard([&] {
      for (const KeypointIndexPair& p : CheckedPairs(record, test, model)) {
        const uint32_t t = p.First, m = p.Second;
        // The test picture is copied unwarped here, so positions and directions are used as
        // stored, without the record's angle or scale.
        const cv::Point P(TruncatePixel(test.X[t]), TruncatePixel(test.Y[t]));
        const cv::Point Q(TruncatePixel(model.X[m]), TruncatePixel(model.Y[m] + static_cast<double>(testHeight)));
        const double a = -static_cast<double>(test.direction[t]), b = -static_cast<double>(model.direction[m]);
        cv::circle(out, P, 3, kRed, 1, cv::LINE_8, 0);
        cv::line(out, P,
                 cv::Point(TruncatePixel(P.x + kDirectionLineLength * std::cos(a)),
                           TruncatePixel(P.y + kDirectionLineLength * std::sin(a))),
                 kRed, 1, cv::LINE_8, 0);
        cv::circle(out, Q, 3, kRed, 1, cv::LINE_8, 0);
        cv::line(out, Q,
                 cv::Point(TruncatePixel(Q.x + kDirectionLineLength * std::cos(b)),
                           TruncatePixel(Q.y + kDirectionLineLength * std::sin(b))),
                 kRed, 1, cv::LINE_8, 0);
      }
    });
  }
  OBBox moved = *modelRectangle;
  // Moving the centre is enough, as a shift changes neither the size nor the angle of the box. It
  // is drawn once, after all records, and so lies over their markers.
  moved.CenterY += testHeight;
  DrawBox(out, moved, kBlue);
}

void GetPairCentroids(const MatchingDetailsKMSF* details, const FtrTemplateKMSF* testTemplate,
                      const FtrTemplateKMSF* modelTemplate, int32_t* pTestX, int32_t* pTestY, int32_t* pModelX,
                      int32_t* pModelY, int32_t recordIndex) {
  // All four outputs are needed; if one is missing, none is written. Once this test is passed they
  // are set to zero, which is what a missing argument or a bad record index returns.
  if (!pTestX || !pTestY || !pModelX || !pModelY) return;
  *pTestX = *pTestY = *pModelX = *pModelY = 0;
  if (!details || !testTemplate || !modelTemplate || recordIndex < 0 || recordIndex >= details->count) return;
  const std::vector<KeypointIndexPair> pairs = CheckedPairs(*details->records[recordIndex], *testTemplate,
                                                            *modelTemplate);
  // TruncatePixel limits each term to 1048576 in size, so 64-bit sums cannot overflow for a count
  // that fits in 32 bits.
  int64_t tx = 0, ty = 0, mx = 0, my = 0;
  for (const KeypointIndexPair& p : pairs) {
    tx += TruncatePixel(testTemplate->X[p.First]);
    ty += TruncatePixel(testTemplate->Y[p.First]);
    mx += TruncatePixel(modelTemplate->X[p.Second]);
    my += TruncatePixel(modelTemplate->Y[p.Second]);
  }
  // With no valid pairs the sums are 0, and dividing by 1 returns 0 instead of NaN.
  const double n = pairs.empty() ? 1.0 : static_cast<double>(pairs.size());
  // Halves round upwards: x values 10.9 and 11.9 are first cut to 10 and 11, their mean is 10.5,
  // and the result is 11. A mean of -2.5 gives -2.
  const auto rounded = [n](int64_t sum) { return static_cast<int32_t>(std::floor(static_cast<double>(sum) / n + 0.5)); };
  *pTestX = rounded(tx);
  *pTestY = rounded(ty);
  *pModelX = rounded(mx);
  *pModelY = rounded(my);
}

void DrawMatchBoxesOnEdges(const MatchingDetailsKMSF* const* details, const OBShape* const* outlines,
                           int32_t outlineCount, const IplImage* picture, IplImage* output) {
  if (!details || !outlines || !picture || !output || outlineCount <= 0) return;
  if (!IsRgb(picture) || !IsRgb(output)) return;
  cv::Mat out = View(output);
  CvGuard([&] {
    cv::Mat gray, edges, edgesRgb;
    cv::cvtColor(View(picture), gray, cv::COLOR_RGB2GRAY);
    // A gradient above 240 starts an edge, and one between 120 and 240 is kept only where it
    // connects to such an edge.
    cv::Canny(gray, edges, 120, 240, 3);
    // Canny gives one channel; CopyRows moves three bytes per pixel, and the coloured boxes need
    // RGB.
    cv::cvtColor(edges, edgesRgb, cv::COLOR_GRAY2RGB);
    CopyRows(edgesRgb, out, 0);
  });
  for (int32_t i = 0; i < outlineCount; ++i) {
    // The two arrays run in parallel: details[i] holds the matches of outlines[i], so both need
    // outlineCount entries. A null entry in either one skips that outline.
    const MatchingDetailsKMSF* d = details[i];
    if (!d || !outlines[i] || d->count == 0) continue;
    const OBBox box = outlines[i]->GetMinAreaRect();
    double bestScore = 0.0;
    int32_t best = -1;
    for (int32_t k = 0; k < d->count; ++k) {
      const MatchRecord& record = *d->records[k];
      // A record with score 0 gets no box; a negative score is drawn in red but cannot become the
      // best.
      if (record.score != 0.0) DrawBox(out, MapBox(record, box), kRed);
      // The strict comparison keeps the first of equal scores: 0.4, 0.7, 0.7 selects index 1.
      if (record.score > bestScore) {
        bestScore = record.score;
        best = k;
      }
    }
    // Drawn after the loop so that the yellow box covers the red one of the same record. Without a
    // positive score best stays -1 and nothing is highlighted.
    if (best >= 0) DrawBox(out, MapBox(*d->records[best], box), kYellow);
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
