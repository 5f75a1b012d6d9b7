/// @file wxOBShape.h
/// An object outline as a wx object: the engine's shape (a closed polygon with a
/// heading) and its vertices as an editable collection of points. A shape wrapper
/// either owns its native shape (made or cloned here, and claimed) or shows the outline
/// of a recognition result, which belongs to the result and is never claimed. The
/// engine refuses every edit of an outline held by a model or a result ("Shape is
/// locked"); a clone is always free to edit.
#pragma once

#include "OBShapeFlat.h"
#include "wxKCollections.h"
#include "wxKObject.h"

namespace Kestrel {
namespace Orbiscan {

class wxOBShape : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxOBShape);

 public:
  static const KType* nativeType;

  /// The vertices, read and changed on the native shape at once: the collection keeps
  /// no copy, so two collections over one shape always agree.
  class PointCollection : public wxKStructCollection<KPointD> {
   public:
    explicit PointCollection(wxOBShape* pOwner);
  };

  /// A new empty shape that this wrapper owns.
  wxOBShape();
  wxOBShape(HKObject hShape, bool claimHandle);
  ~wxOBShape() override;

  PointCollection* GetPoints() const { return m_pPoints; }
  /// A new wrapper owning an unlocked copy of the shape.
  wxOBShape* Clone() const;

  void Scale(double factor) { wxKCheck(OBShapeScale(GetHandle(), factor)); }
  void Translate(KPointD offset) { wxKCheck(OBShapeTranslate(GetHandle(), &offset)); }
  /// About the centroid; angle in radians.
  void Rotate(double angle) { wxKCheck(OBShapeRotate(GetHandle(), angle)); }
  /// measureDistance: the signed distance to the outline; otherwise +1 inside, 0 on it, -1 outside.
  double TestPoint(KPointD point, bool measureDistance) const {
    double value = 0.0;
    wxKCheck(OBShapeTestPoint(GetHandle(), &point, measureDistance ? 1 : 0, &value));
    return value;
  }
  KPointD GetCenter() const {
    KPointD center = {};
    wxKCheck(OBShapeGetCenter(GetHandle(), &center));
    return center;
  }
  /// False below three points, for coinciding neighbours and for crossing edges.
  bool IsValid() const {
    KBool valid = 0;
    wxKCheck(OBShapeIsValid(GetHandle(), &valid));
    return valid != 0;
  }

 private:
  PointCollection* m_pPoints;
};

}  // namespace Orbiscan
}  // namespace Kestrel
