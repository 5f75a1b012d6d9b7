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

/// Wrapper of an object outline. Failures (a locked shape's refusal among them) are
/// thrown as new Kestrel::wxKException* objects that the catcher deletes.
class wxOBShape : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxOBShape);

 public:
  static const KType* nativeType;

  /// The vertices, read and changed on the native shape at once: the collection keeps
  /// no copy, so two collections over one shape always agree.
  class PointCollection : public wxKStructCollection<KPointD> {
   public:
    /// The vertices of pOwner's shape; a NULL pOwner throws wxKArgumentNullException*.
    explicit PointCollection(wxOBShape* pOwner);
  };

  /// A new empty shape that this wrapper owns.
  wxOBShape();
  /// Checks hShape (wxKObject's constructor failures); with claimHandle the shape is freed
  /// with the wrapper.
  wxOBShape(HKObject hShape, bool claimHandle);
  /// Deletes the point collection and frees a claimed shape.
  ~wxOBShape() override;

  /// The vertices, owned by this wrapper.
  PointCollection* GetPoints() const { return m_pPoints; }
  /// A new wrapper owning an unlocked copy of the shape.
  wxOBShape* Clone() const;

  /// Multiplies the X and Y of every vertex by factor.
  void Scale(double factor) { wxKCheck(OBShapeScale(GetHandle(), factor)); }
  /// Moves every vertex by offset.
  void Translate(KPointD offset) { wxKCheck(OBShapeTranslate(GetHandle(), &offset)); }
  /// About the centroid; angle in radians.
  void Rotate(double angle) { wxKCheck(OBShapeRotate(GetHandle(), angle)); }
  /// measureDistance: the signed distance to the outline; otherwise +1 inside, 0 on it, -1 outside.
  double TestPoint(KPointD point, bool measureDistance) const {
    double value = 0.0;
    wxKCheck(OBShapeTestPoint(GetHandle(), &point, measureDistance ? 1 : 0, &value));
    return value;
  }
  /// The shape's centre.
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
