#include "wxOBShape.h"

namespace Kestrel {
namespace Orbiscan {

namespace {

HKObject NewNativeShape() {
  HKObject shape = nullptr;
  wxKCheck(OBShapeCreate(&shape));
  return shape;
}

// The collection's base keeps the owner unchecked, so the null test comes first.
wxOBShape* CheckedOwner(wxOBShape* pOwner) {
  if (!pOwner) wxKArgumentNullException::Throw("pOwner");
  return pOwner;
}

}  // namespace

// The shape has no range removal and no add that reports its index: the collection
// removes a range point by point and takes an added point's index from the count.
wxOBShape::PointCollection::PointCollection(wxOBShape* pOwner)
    : wxKStructCollection<KPointD>(CheckedOwner(pOwner), OBShapeGetPointCount, OBShapeRemovePoint, nullptr,
                                   OBShapeClear, OBShapeGetPoint, OBShapeGetPoints, OBShapeSetPoint,
                                   OBShapeAddPoint, nullptr, OBShapeInsertPoint) {}

// A claimed handle is freed by the base when anything after it throws.
wxOBShape::wxOBShape() : wxKObject(NewNativeShape(), nativeType, true), m_pPoints(new PointCollection(this)) {}

wxOBShape::wxOBShape(HKObject hShape, bool claimHandle)
    : wxKObject(hShape, nativeType, claimHandle), m_pPoints(new PointCollection(this)) {}

wxOBShape::~wxOBShape() { delete m_pPoints; }

wxOBShape* wxOBShape::Clone() const {
  HKObject copy = nullptr;
  wxKCheck(OBShapeClone(GetHandle(), &copy));
  return wxKWrapNew<wxOBShape>(copy);
}

}  // namespace Orbiscan
}  // namespace Kestrel
