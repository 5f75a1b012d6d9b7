/* The shape family of flat functions: an outline (an ordered polygon of points with
   a heading) created, edited, moved and queried through its handle. A shape held by
   a model or by recognition details is locked: edits fail, queries answer. */
#ifndef OBSHAPEFLAT_H
#define OBSHAPEFLAT_H

#include "KObject.h"

K_EXTERN_C_BEGIN

const KType* OBShapeTypeOf(void);

/* A new empty shape with heading 3*pi/2, owned by the caller (KObjectFree). */
KResult OBShapeCreate(HKObject* pHShape);
/* An unlocked copy, owned by the caller. */
KResult OBShapeClone(HKObject hShape, HKObject* pHClonedShape);

KResult OBShapeScale(HKObject hShape, double factor);
KResult OBShapeTranslate(HKObject hShape, const KPointD* pOffset);
KResult OBShapeRotate(HKObject hShape, double angle);
/* measureDistance: signed distance to the outline; else +1 inside, 0 on it, -1 outside. */
KResult OBShapeTestPoint(HKObject hShape, const KPointD* pPoint, KBool measureDistance, double* pDistance);
KResult OBShapeGetCenter(HKObject hShape, KPointD* pCenter);
KResult OBShapeSetHeading(HKObject hShape, double heading);
KResult OBShapeGetHeading(HKObject hShape, double* pHeading);

KResult OBShapeRemovePoint(HKObject hShape, int32_t index);
KResult OBShapeInsertPoint(HKObject hShape, int32_t index, const KPointD* pPoint);
KResult OBShapeAddPoint(HKObject hShape, const KPointD* pPoint);
KResult OBShapeSetPoint(HKObject hShape, int32_t index, const KPointD* pPoint);
/* The Try forms change the shape only when its polygon stays valid. */
KResult OBShapeTryRemovePoint(HKObject hShape, int32_t index, KBool* pIsPointRemoved);
KResult OBShapeTryInsertPoint(HKObject hShape, int32_t index, const KPointD* pPoint, KBool* pIsPointInserted);
KResult OBShapeTryAddPoint(HKObject hShape, const KPointD* pPoint, KBool* pIsPointAdded);
KResult OBShapeTrySetPoint(HKObject hShape, int32_t index, const KPointD* pPoint, KBool* pIsPointSet);

/* arPoints needs room for every point (OBShapeGetPointCount). */
KResult OBShapeGetPoints(HKObject hShape, KPointD* arPoints);
KResult OBShapeGetPoint(HKObject hShape, int32_t index, KPointD* pPoint);
KResult OBShapeGetPointCount(HKObject hShape, int32_t* pCount);
KResult OBShapeClear(HKObject hShape);
KResult OBShapeIsLocked(HKObject hShape, KBool* pValue);
KResult OBShapeIsValid(HKObject hShape, KBool* pIsValid);

K_EXTERN_C_END

#endif /* OBSHAPEFLAT_H */
