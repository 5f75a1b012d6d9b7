/** @file
    The shape family of flat functions: an outline (an ordered polygon of points with
    a heading) created, edited, moved and queried through its handle. A shape held by
    a model or by recognition details is locked: edits fail, queries answer. A shape has
    no lock of its own: it is used on one thread at a time. The common results are those
    of OBEngine.h (the check names the shape); point indices outside the shape give
    K_E_ARGUMENT_OUT_OF_RANGE.

    Coordinates. Points are doubles in pixels of the picture the outline belongs to, with
    the origin at the centre of the top-left pixel, X to the right and Y down: the whole
    of a w x h picture is (0, 0), (w - 1, 0), (w - 1, h - 1), (0, h - 1). The polygon is
    closed (the last point joins the first) and may run either way round; learning takes
    only a simple one (no edge crossing another, OBShapeIsValid). Angles, the heading and
    OBShapeRotate's, are radians measured from the +X axis towards +Y, that is clockwise on
    the screen, and headings are kept in [0, 2 pi): 0 faces right, pi/2 down, pi left and
    3 pi/2, a new shape's, up. The heading says which way the object faces: a model keeps
    it with each instance's outline, and a result's outline carries the learned heading
    turned by the match's rotation (or mapped through its perspective map), so it tells how
    the object lies in the picture. */
#ifndef OBSHAPEFLAT_H
#define OBSHAPEFLAT_H

#include "KObject.h"

K_EXTERN_C_BEGIN

/** The type record of shapes, for KObjectIsOfType. Never NULL. */
const KType* OBShapeTypeOf(void);

/** Creates an empty shape with heading 3*pi/2. The new *pHShape is the caller's: release it
    with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY. */
KResult OBShapeCreate(HKObject* pHShape);
/** Copies the shape, unlocked, into *pHClonedShape, owned by the caller: release it with
    KObjectFree. Results: K_OK, the common results of OBEngine.h. */
KResult OBShapeClone(HKObject hShape, HKObject* pHClonedShape);

/** Multiplies the X and Y of every point by factor. Results: K_OK, the common results of
    OBEngine.h, K_E_INVALID_OPERATION for a locked shape. */
KResult OBShapeScale(HKObject hShape, double factor);
/** Moves the points by *pOffset. Results: K_OK, the common results of OBEngine.h,
    K_E_INVALID_OPERATION for a locked shape. */
KResult OBShapeTranslate(HKObject hShape, const KPointD* pOffset);
/** Turns the points and the heading by angle (radians) about the centre. Results: K_OK, the
    common results of OBEngine.h, K_E_INVALID_OPERATION for a locked shape. */
KResult OBShapeRotate(HKObject hShape, double angle);
/** Sets *pDistance for *pPoint: with measureDistance the signed distance to the outline,
    otherwise +1 inside, 0 on it, -1 outside. Results: K_OK, the common results of OBEngine.h. */
KResult OBShapeTestPoint(HKObject hShape, const KPointD* pPoint, KBool measureDistance, double* pDistance);
/** Sets *pCenter to the shape's centre. Results: K_OK, the common results of OBEngine.h. */
KResult OBShapeGetCenter(HKObject hShape, KPointD* pCenter);
/** Sets the heading (radians). Results: K_OK, the common results of OBEngine.h,
    K_E_INVALID_OPERATION for a locked shape. */
KResult OBShapeSetHeading(HKObject hShape, double heading);
/** Sets *pHeading to the heading (radians). Results: K_OK, the common results of OBEngine.h. */
KResult OBShapeGetHeading(HKObject hShape, double* pHeading);

/** Removes point index. Results: K_OK, the common results of OBEngine.h, K_E_INVALID_OPERATION
    for a locked shape, K_E_ARGUMENT_OUT_OF_RANGE. */
KResult OBShapeRemovePoint(HKObject hShape, int32_t index);
/** Inserts *pPoint before point index. Results: K_OK, the common results of
    OBEngine.h, K_E_INVALID_OPERATION for a locked shape, K_E_ARGUMENT_OUT_OF_RANGE. */
KResult OBShapeInsertPoint(HKObject hShape, int32_t index, const KPointD* pPoint);
/** Adds *pPoint at the end. Results: K_OK, the common results of OBEngine.h,
    K_E_INVALID_OPERATION for a locked shape. */
KResult OBShapeAddPoint(HKObject hShape, const KPointD* pPoint);
/** Replaces point index with *pPoint. Results: K_OK, the common results of OBEngine.h,
    K_E_INVALID_OPERATION for a locked shape, K_E_ARGUMENT_OUT_OF_RANGE. */
KResult OBShapeSetPoint(HKObject hShape, int32_t index, const KPointD* pPoint);
/** OBShapeRemovePoint only when the polygon stays valid; *pIsPointRemoved says whether it did. */
KResult OBShapeTryRemovePoint(HKObject hShape, int32_t index, KBool* pIsPointRemoved);
/** OBShapeInsertPoint only when the polygon stays valid; *pIsPointInserted says whether it did. */
KResult OBShapeTryInsertPoint(HKObject hShape, int32_t index, const KPointD* pPoint, KBool* pIsPointInserted);
/** OBShapeAddPoint only when the polygon stays valid; *pIsPointAdded says whether it did. */
KResult OBShapeTryAddPoint(HKObject hShape, const KPointD* pPoint, KBool* pIsPointAdded);
/** OBShapeSetPoint only when the polygon stays valid; *pIsPointSet says whether it did. */
KResult OBShapeTrySetPoint(HKObject hShape, int32_t index, const KPointD* pPoint, KBool* pIsPointSet);

/** Copies every point into arPoints, which needs room for OBShapeGetPointCount of them.
    Results: K_OK, the common results of OBEngine.h. */
KResult OBShapeGetPoints(HKObject hShape, KPointD* arPoints);
/** Copies point index into *pPoint. Results: K_OK, the common results of OBEngine.h,
    K_E_ARGUMENT_OUT_OF_RANGE. */
KResult OBShapeGetPoint(HKObject hShape, int32_t index, KPointD* pPoint);
/** Sets *pCount to the number of points. Results: K_OK, the common results of OBEngine.h. */
KResult OBShapeGetPointCount(HKObject hShape, int32_t* pCount);
/** Removes every point. Results: K_OK, the common results of OBEngine.h, K_E_INVALID_OPERATION
    for a locked shape. */
KResult OBShapeClear(HKObject hShape);
/** Sets *pValue to whether a model or result holds the shape. Results: K_OK, the common results
    of OBEngine.h. */
KResult OBShapeIsLocked(HKObject hShape, KBool* pValue);
/** Sets *pIsValid to whether the points make a valid polygon. Results: K_OK, the common results
    of OBEngine.h. */
KResult OBShapeIsValid(HKObject hShape, KBool* pIsValid);

K_EXTERN_C_END

#endif /* OBSHAPEFLAT_H */
