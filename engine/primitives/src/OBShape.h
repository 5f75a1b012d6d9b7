// The engine's outline of an object: a closed polygon and the heading the object faces.
#pragma once

#include <cstdint>
#include <vector>

#include "KObject.h"
#include "KObjectClass.h"
#include "KTypes.h"

K_EXTERN_C_BEGIN
// Type record of shape handles ("OBShape").
const KType* OBShapeTypeOf(void);
K_EXTERN_C_END

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// A rotated rectangle; Height runs along (cos Angle, sin Angle), Width across it.
struct OBBox {
  double CenterX;
  double CenterY;
  double Width;
  double Height;
  double Angle;
};

// 3*pi/2: up in an image, the heading of a new outline.
constexpr double kHeadingUp = 4.71238898038469;
constexpr double kTwoPi = 6.283185307179586;

// A native object: its handle is the shape itself. While another object owns it
// (recognition details embed their outline), the shape is locked against edits.
class OBShape : public Kestrel::KNativeObject {
  K_DECLARE_CLASS();

 public:
  OBShape();
  ~OBShape() override;

  // The shape around a handle (NULL for NULL).
  static OBShape* FromHandle(HKObject handle);

  void Reset();
  void Clear();
  KBool IsLocked() const { return GetHandle()->Owner != nullptr ? K_TRUE : K_FALSE; }
  KBool IsValid() const;

  void GetPointCount(int32_t* pCount) const;
  void GetPoint(int32_t index, KPointD* pPoint) const;
  void GetPoints(KPointD* arPoints) const;
  void AddPoint(const KPointD* pPoint);
  void InsertPoint(int32_t index, const KPointD* pPoint);
  void SetPoint(int32_t index, const KPointD* pPoint);
  void RemovePoint(int32_t index);

  void TryAddPoint(const KPointD* pPoint, KBool* pIsPointAdded);
  void TryInsertPoint(int32_t index, const KPointD* pPoint, KBool* pIsPointInserted);
  void TrySetPoint(int32_t index, const KPointD* pPoint, KBool* pIsPointSet);
  void TryRemovePoint(int32_t index, KBool* pIsPointRemoved);

  // Whether an edit keeps the open path from the first to the last point free of
  // crossings; they see the index ranges already checked.
  void CanAddPoint(const KPointD* pPoint, KBool* pResult) const;
  void CanRemovePoint(int32_t index, KBool* pResult) const;
  void CanInsertPoint(int32_t index, const KPointD* pPoint, KBool* pResult) const;
  void CanSetPoint(int32_t index, const KPointD* pPoint, KBool* pResult) const;

  KPointD ComputeCenter() const;
  void GetCenter(KPointD* pCenter) const;
  void GetHeading(double* pHeading) const;
  void SetHeading(double heading);

  void Translate(const KPointD* offset);
  void Scale(double factor);
  void Rotate(double angle);

  void TestPoint(const KPointD* pPoint, KBool measureDistance, double* pDistance) const;
  OBBox GetBoundingBox() const;
  OBBox GetMinAreaRect() const;

  OBShape* Clone() const;
  static void CopyPoints(const OBShape* src, OBShape* dst);

  uint32_t GetSerializedSize() const;
  void Serialize(void* pBuffer, uint32_t bufferSize, uint32_t* pSize) const;
  void Deserialize(const void* pBuffer, uint32_t bufferSize, uint32_t* pSize);

  // Direct access for the outline utilities, which replace or map points without
  // the lock (they work on shapes the engine owns).
  const std::vector<KPointD>& Points() const { return points_; }
  std::vector<KPointD>& MutablePoints() { return points_; }
  double Heading() const { return heading_; }
  void StoreHeading(double heading) { heading_ = heading; }

 private:
  void CheckUnlocked() const;
  void CheckIndex(int32_t index) const;

  std::vector<KPointD> points_;
  double heading_;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
