/*
 * Holds an outline's vertices and heading in a native object and offers edits, measurements and a
 * fixed-layout byte form of them. Point edits and transforms validate first and change points_
 * last, so a rejected call leaves the outline as it was. The Try edits ask the matching Can test
 * and then run the plain edit, which repeats the checks. Point tests and the minimum-area
 * rectangle work on a single-precision copy handed to OpenCV, while points_ stays in double
 * precision.
 */
#include "OBShape.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "OBByteOrder.h"
#include "OBErrors.h"
#include "OBGeometry.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

KType g_shapeType = {L"OBShape", KObjectTypeOf, K_FALSE, sizeof(OBShape), 0, KNativeObject::FreeHandle,
                     {}, nullptr, {}};

// The header's place inside a native object, written into the type record before
// main so that a handle leads back to its object.
struct HeaderOffsetInit {
  // g_shapeType is defined earlier in this file, so it is initialised before this constructor
  // overwrites its HeaderOffset, which starts as 0.
  HeaderOffsetInit() { g_shapeType.HeaderOffset = KNativeObject::HeaderOffset(); }
} g_headerOffsetInit;

// OpenCV's contour functions take float points, not double. The copy loses digits on large
// coordinates: above 16777216 a float can no longer hold each whole number.
std::vector<cv::Point2f> SinglePrecision(const std::vector<KPointD>& points) {
  std::vector<cv::Point2f> out;
  out.reserve(points.size());
  for (const KPointD& p : points) out.emplace_back(static_cast<float>(p.X), static_cast<float>(p.Y));
  return out;
}

// Layout: total size at byte 0, point count at 4, sixteen zero bytes from 8, heading at 24, then X
// and Y as two doubles per point from 32. A triangle takes 32 + 3 * 16 = 80 bytes.
constexpr uint32_t kBlobHeaderSize = 32;
constexpr uint32_t kBlobPointSize = 16;

}  // namespace

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

const KType* OBShapeTypeOf(void) { return &Kestrel::Orbiscan::Internal::g_shapeType; }

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

K_DEFINE_CLASS(OBShape, L"OBShape", KNativeObject, false)

OBShape::OBShape() : KNativeObject(&g_shapeType), heading_(kHeadingUp) {}

OBShape::~OBShape() = default;

// The static_cast makes no runtime check of the type, so the handle must belong to a shape.
OBShape* OBShape::FromHandle(HKObject handle) { return static_cast<OBShape*>(KNativeObject::FromHandle(handle)); }

void OBShape::CheckUnlocked() const {
  if (IsLocked()) RaiseLocked();
}

// Valid indices run from 0 to size - 1, so an empty outline rejects every index.
void OBShape::CheckIndex(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= points_.size()) ThrowIndexOutOfRange(L"index");
}

// Unlike Clear, this also turns the heading back to up and does not consult the lock; Deserialize
// relies on it to leave a defined state after a failure.
void OBShape::Reset() {
  points_.clear();
  heading_ = kHeadingUp;
}

void OBShape::Clear() {
  CheckUnlocked();
  points_.clear();
}

void OBShape::GetPointCount(int32_t* pCount) const {
  if (!pCount) RaiseNull(L"pCount");
  *pCount = static_cast<int32_t>(points_.size());
}

void OBShape::GetPoint(int32_t index, KPointD* pPoint) const {
  if (!pPoint) RaiseNull(L"pPoint");
  CheckIndex(index);
  *pPoint = points_[static_cast<size_t>(index)];
}

// The caller's array must have room for as many points as GetPointCount reports; no capacity is
// passed to check against.
void OBShape::GetPoints(KPointD* arPoints) const {
  if (!arPoints) RaiseNull(L"arPoints");
  if (!points_.empty()) std::memcpy(arPoints, points_.data(), points_.size() * sizeof(KPointD));
}

void OBShape::AddPoint(const KPointD* pPoint) {
  if (!pPoint) RaiseNull(L"pPoint");
  CheckUnlocked();
  // GetPointCount reports the size as int32_t, so the count must not grow past what that type
  // holds.
  if (points_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) RaiseOverflow();
  points_.push_back(*pPoint);
}

void OBShape::InsertPoint(int32_t index, const KPointD* pPoint) {
  if (!pPoint) RaiseNull(L"pPoint");
  CheckUnlocked();
  // The new point goes in front of the one at index. An index equal to the count is rejected, so
  // appending, even to an empty outline, needs AddPoint.
  CheckIndex(index);
  points_.insert(points_.begin() + index, *pPoint);
}

void OBShape::SetPoint(int32_t index, const KPointD* pPoint) {
  if (!pPoint) RaiseNull(L"pPoint");
  CheckUnlocked();
  CheckIndex(index);
  points_[static_cast<size_t>(index)] = *pPoint;
}

void OBShape::RemovePoint(int32_t index) {
  CheckUnlocked();
  CheckIndex(index);
  points_.erase(points_.begin() + index);
}

// A point refused by CanAddPoint is reported as false and does not throw; null pointers and a
// locked shape still throw.
void OBShape::TryAddPoint(const KPointD* pPoint, KBool* pIsPointAdded) {
  if (!pPoint) RaiseNull(L"pPoint");
  CheckUnlocked();
  if (!pIsPointAdded) RaiseNull(L"pIsPointAdded");
  CanAddPoint(pPoint, pIsPointAdded);
  if (*pIsPointAdded) AddPoint(pPoint);
}

void OBShape::TryInsertPoint(int32_t index, const KPointD* pPoint, KBool* pIsPointInserted) {
  if (!pPoint) RaiseNull(L"pPoint");
  CheckUnlocked();
  if (!pIsPointInserted) RaiseNull(L"pIsPointInserted");
  // Checked before CanInsertPoint, which expects an index already in range.
  CheckIndex(index);
  CanInsertPoint(index, pPoint, pIsPointInserted);
  if (*pIsPointInserted) InsertPoint(index, pPoint);
}

void OBShape::TrySetPoint(int32_t index, const KPointD* pPoint, KBool* pIsPointSet) {
  if (!pPoint) RaiseNull(L"pPoint");
  CheckUnlocked();
  if (!pIsPointSet) RaiseNull(L"pIsPointSet");
  CheckIndex(index);
  CanSetPoint(index, pPoint, pIsPointSet);
  if (*pIsPointSet) SetPoint(index, pPoint);
}

void OBShape::TryRemovePoint(int32_t index, KBool* pIsPointRemoved) {
  CheckUnlocked();
  if (!pIsPointRemoved) RaiseNull(L"pIsPointRemoved");
  CheckIndex(index);
  CanRemovePoint(index, pIsPointRemoved);
  if (*pIsPointRemoved) RemovePoint(index);
}

// Mean of the vertices, not the centroid of the enclosed area: extra points along one side pull it
// towards that side. An empty outline gives (0, 0) and avoids dividing by zero.
KPointD OBShape::ComputeCenter() const {
  KPointD c = {0.0, 0.0};
  if (points_.empty()) return c;
  for (const KPointD& p : points_) {
    c.X += p.X;
    c.Y += p.Y;
  }
  const double n = static_cast<double>(points_.size());
  c.X /= n;
  c.Y /= n;
  return c;
}

void OBShape::GetCenter(KPointD* pCenter) const {
  if (!pCenter) RaiseNull(L"pCenter");
  *pCenter = ComputeCenter();
}

void OBShape::GetHeading(double* pHeading) const {
  if (!pHeading) RaiseNull(L"pHeading");
  *pHeading = heading_;
}

void OBShape::SetHeading(double heading) {
  CheckUnlocked();
  heading_ = heading;
}

void OBShape::Translate(const KPointD* offset) {
  if (!offset) RaiseNull(L"offset");
  CheckUnlocked();
  for (KPointD& p : points_) {
    p.X += offset->X;
    p.Y += offset->Y;
  }
}

// Scales about the coordinate origin, not the outline's centre, so the position moves too: with
// factor 2 a point at (10, 5) goes to (20, 10).
void OBShape::Scale(double factor) {
  CheckUnlocked();
  for (KPointD& p : points_) {
    p.X *= factor;
    p.Y *= factor;
  }
}

void OBShape::Rotate(double angle) {
  CheckUnlocked();
  if (points_.empty()) return;
  const double c = std::cos(angle), s = std::sin(angle);
  // Taken once before the loop, because the pivot would drift if it were recomputed from points
  // already turned.
  const KPointD center = ComputeCenter();
  for (KPointD& p : points_) {
    const double dx = p.X - center.X, dy = p.Y - center.Y;
    p.X = center.X + (c * dx - s * dy);
    p.Y = center.Y + (s * dx + c * dy);
  }
  // The outline turns about its own centre, so the heading turns by the same angle. An empty
  // outline returned earlier and keeps its heading.
  heading_ = WrapAngle(heading_ + angle);
}

// The result is positive inside, zero on an edge and negative outside. It is a distance in
// coordinate units when measureDistance is set, otherwise just +1, 0 or -1.
void OBShape::TestPoint(const KPointD* pPoint, KBool measureDistance, double* pDistance) const {
  if (!pPoint) RaiseNull(L"pPoint");
  if (!pDistance) RaiseNull(L"pDistance");
  if (points_.empty()) RaiseInvalidOperation();
  *pDistance = CvGuard([&] {
    const std::vector<cv::Point2f> contour = SinglePrecision(points_);
    const cv::Point2f p(static_cast<float>(pPoint->X), static_cast<float>(pPoint->Y));
    return cv::pointPolygonTest(contour, p, measureDistance != 0);
  });
}

OBBox OBShape::GetBoundingBox() const {
  if (points_.empty()) return OBBox{0.0, 0.0, 0.0, 0.0, kHeadingUp};
  double minX = points_[0].X, maxX = minX, minY = points_[0].Y, maxY = minY;
  for (const KPointD& p : points_) {
    if (p.X < minX) minX = p.X;
    if (p.X > maxX) maxX = p.X;
    if (p.Y < minY) minY = p.Y;
    if (p.Y > maxY) maxY = p.Y;
  }
  // With the heading up, Height runs along y and Width along x. Points (0, 0) and (10, 4) give
  // centre (5, 2), Width 10 and Height 4.
  return OBBox{(maxX + minX) * 0.5, (maxY + minY) * 0.5, maxX - minX, maxY - minY, kHeadingUp};
}

// Throws for an empty outline, where GetBoundingBox returns a box of zero size.
OBBox OBShape::GetMinAreaRect() const {
  if (points_.empty()) RaiseInvalidOperation();
  return CvGuard([&] { return BoxFromMinAreaRect(MinAreaRectOld(SinglePrecision(points_))); });
}

OBShape* OBShape::Clone() const {
  OBShape* copy = new OBShape();
  try {
    copy->points_ = points_;
  } catch (...) {
    // Copying the points can run out of memory; the half-made copy is freed before the exception
    // goes on.
    delete copy;
    throw;
  }
  copy->heading_ = heading_;
  return copy;
}

void OBShape::CopyPoints(const OBShape* src, OBShape* dst) {
  if (!src) RaiseNull(L"src");
  if (!dst) RaiseNull(L"dst");
  if (src == dst) return;
  dst->points_ = src->points_;
  dst->heading_ = src->heading_;
}

uint32_t OBShape::GetSerializedSize() const {
  // Computed in 64 bits so that the limit test sees the true size. The largest outline that fits
  // has 268435453 points, fewer than AddPoint accepts.
  const uint64_t size = kBlobHeaderSize + static_cast<uint64_t>(kBlobPointSize) * points_.size();
  if (size > std::numeric_limits<uint32_t>::max()) RaiseOverflow();
  return static_cast<uint32_t>(size);
}

void OBShape::Serialize(void* pBuffer, uint32_t bufferSize, uint32_t* pSize) const {
  if (!pBuffer) RaiseNull(L"pBuffer");
  if (!pSize) RaiseNull(L"pSize");
  const uint32_t size = GetSerializedSize();
  // Nothing is written to the buffer or to *pSize until the whole block is known to fit.
  if (bufferSize < size) RaiseBufferTooSmall();
  uint8_t* out = static_cast<uint8_t*>(pBuffer);
  PutLe32(out, size);
  PutLe32(out + 4, static_cast<uint32_t>(points_.size()));
  std::memset(out + 8, 0, 16);
  PutLeDouble(out + 24, heading_);
  uint8_t* p = out + kBlobHeaderSize;
  for (const KPointD& point : points_) {
    PutLeDouble(p, point.X);
    PutLeDouble(p + 8, point.Y);
    p += kBlobPointSize;
  }
  *pSize = size;
}

void OBShape::Deserialize(const void* pBuffer, uint32_t bufferSize, uint32_t* pSize) {
  // The old points go before any check, so a failed call leaves an empty outline with the heading
  // up, never the former one.
  points_.clear();
  try {
    if (!pBuffer) RaiseNull(L"pBuffer");
    if (!pSize) RaiseNull(L"pSize");
    // The size and count fields fill the first 8 bytes and must be present before they are read.
    if (bufferSize < 8) RaiseBufferTooSmall();
    const uint8_t* in = static_cast<const uint8_t*>(pBuffer);
    const uint32_t size = GetLe32(in);
    if (bufferSize < size) RaiseBufferTooSmall();
    // The comparison below needs 64 bits: for a count of 268435456, 16 * count is 2^32, which
    // would wrap to 0 in 32 bits and let a size of 32 pass.
    const uint32_t count = GetLe32(in + 4);
    // The total size must describe exactly the points it announces; anything else
    // is a damaged blob and no point of it is read.
    if (static_cast<uint64_t>(size) != kBlobHeaderSize + static_cast<uint64_t>(kBlobPointSize) * count ||
        count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
      RaiseFormat();
    heading_ = GetLeDouble(in + 24);
    // By now the count is known to fit inside the given buffer, so a damaged count cannot ask for
    // a huge allocation.
    points_.reserve(count);
    const uint8_t* p = in + kBlobHeaderSize;
    for (uint32_t i = 0; i < count; ++i, p += kBlobPointSize) points_.push_back(KPointD{GetLeDouble(p), GetLeDouble(p + 8)});
    *pSize = size;
  } catch (...) {
    Reset();
    throw;
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
