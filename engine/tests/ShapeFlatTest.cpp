/*
 * Exercises the C functions for outlines through object handles, where each call returns a code, 0
 * for success, and hands its answer back through a pointer. One test runs a table of refused calls
 * that fixes the order of the argument checks; the others follow an outline through creation,
 * moves, point edits and cloning. Each test builds its own shapes, and the locked outline comes
 * from a model instance. The calls whose names contain Try report in a separate flag whether the
 * edit was made, so their return code alone does not tell.
 */
#include <cmath>

#include "FlatFixtures.h"
#include "ModelFixtures.h"

using namespace FlatTest;

namespace {

// Lies inside kSquare, which matters where it is added as a fifth corner.
const KPointD kP = {1.0, 2.0};
const std::vector<KPointD> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// A model instance holds an outline, which locks it.
struct LockedOutline {
  EngineTest::ModelPtr model = EngineTest::NewModel();
  LockedOutline() { EngineTest::AddInstance(model.get(), {true, false, 0, 3}, 1); }
  // The handle is borrowed from the model instance. It must not be put into an owning Handle, and
  // it is valid only as long as this object lives.
  HKObject Shape() const { return model->GetInstance(0)->shape->GetHandle(); }
};

// Many rows contain two faults at once, and the expected code shows which check comes first. For
// edits the order is the handle and its type, a NULL input point, the lock, a NULL output flag,
// and last the index. OBShapeIsLocked and OBShapeIsValid differ: they look at the output pointer
// before the handle and answer -13.
TEST(ShapeFlat, ChecksRunInOrderWithTheirCodesAndNames) {
  Handle shape = ShapeOf(kSquare);
  Handle empty = NewShape();
  Handle engine = NewEngine();
  LockedOutline locked;
  HKObject s = shape.get(), e = engine.get(), l = locked.Shape();
  KPointD point = {};
  KBool flag = 0;
  double value = 0;
  int32_t count = 0;
  HKObject out = nullptr;
  const std::wstring kLocked = L"Shape is locked";
  const std::wstring kIndex = L"index is out of range";
  // Each row holds a name, the call, its code, the message and the parameter blamed; that last
  // field is empty when the object's state is at fault, not an argument. The square has four
  // points, so 0 to 3 are valid indices. Inserting obeys the same limit, so index 4 is refused,
  // and so is index 0 on an empty shape; only adding can append.
  const std::vector<Refusal> table = {
      {"create NULL out", [&] { return OBShapeCreate(nullptr); }, -11, IsNull(L"pHShape"), L"pHShape"},
      {"clone NULL out before bad handle", [&] { return OBShapeClone(e, nullptr); }, -11, IsNull(L"pHClonedShape"),
       L"pHClonedShape"},
      {"clone NULL handle", [&] { return OBShapeClone(nullptr, &out); }, -11, IsNull(L"hShape"), L"hShape"},
      {"engine as shape", [&] { return OBShapeScale(e, 2.0); }, -10, WrongType(L"hShape"), L"hShape"},
      {"NULL shape", [&] { return OBShapeGetPointCount(nullptr, &count); }, -11, IsNull(L"hShape"), L"hShape"},
      {"cast before NULL out", [&] { return OBShapeGetPointCount(e, nullptr); }, -10, WrongType(L"hShape"),
       L"hShape"},
      {"NULL count", [&] { return OBShapeGetPointCount(s, nullptr); }, -11, IsNull(L"pCount"), L"pCount"},
      {"NULL offset", [&] { return OBShapeTranslate(s, nullptr); }, -11, IsNull(L"pOffset"), L"pOffset"},
      {"locked scale", [&] { return OBShapeScale(l, 2.0); }, -7, kLocked, L""},
      {"locked translate", [&] { return OBShapeTranslate(l, &kP); }, -7, kLocked, L""},
      {"locked rotate", [&] { return OBShapeRotate(l, 1.0); }, -7, kLocked, L""},
      {"locked heading", [&] { return OBShapeSetHeading(l, 1.0); }, -7, kLocked, L""},
      {"locked clear", [&] { return OBShapeClear(l); }, -7, kLocked, L""},
      {"add NULL point before lock", [&] { return OBShapeAddPoint(l, nullptr); }, -11, IsNull(L"pPoint"), L"pPoint"},
      {"locked add", [&] { return OBShapeAddPoint(l, &kP); }, -7, kLocked, L""},
      {"locked insert before index", [&] { return OBShapeInsertPoint(l, 99, &kP); }, -7, kLocked, L""},
      {"insert at the count", [&] { return OBShapeInsertPoint(s, 4, &kP); }, -12, kIndex, L"index"},
      {"insert on an empty shape", [&] { return OBShapeInsertPoint(empty.get(), 0, &kP); }, -12, kIndex, L"index"},
      {"set index -1", [&] { return OBShapeSetPoint(s, -1, &kP); }, -12, kIndex, L"index"},
      {"remove at the count", [&] { return OBShapeRemovePoint(s, 4); }, -12, kIndex, L"index"},
      {"locked remove before index", [&] { return OBShapeRemovePoint(l, 99); }, -7, kLocked, L""},
      {"get point NULL before index", [&] { return OBShapeGetPoint(s, 99, nullptr); }, -11, IsNull(L"pPoint"),
       L"pPoint"},
      {"get point index", [&] { return OBShapeGetPoint(s, 4, &point); }, -12, kIndex, L"index"},
      {"get points NULL", [&] { return OBShapeGetPoints(s, nullptr); }, -11, IsNull(L"arPoints"), L"arPoints"},
      {"try remove: lock before NULL out", [&] { return OBShapeTryRemovePoint(l, 0, nullptr); }, -7, kLocked, L""},
      {"try remove: NULL out before index", [&] { return OBShapeTryRemovePoint(s, 99, nullptr); }, -11,
       IsNull(L"pIsPointRemoved"), L"pIsPointRemoved"},
      {"try remove index", [&] { return OBShapeTryRemovePoint(s, 4, &flag); }, -12, kIndex, L"index"},
      {"try insert NULL point", [&] { return OBShapeTryInsertPoint(l, 0, nullptr, nullptr); }, -11,
       IsNull(L"pPoint"), L"pPoint"},
      {"try insert NULL out", [&] { return OBShapeTryInsertPoint(s, 99, &kP, nullptr); }, -11,
       IsNull(L"pIsPointInserted"), L"pIsPointInserted"},
      {"try insert index", [&] { return OBShapeTryInsertPoint(s, 4, &kP, &flag); }, -12, kIndex, L"index"},
      {"try add locked", [&] { return OBShapeTryAddPoint(l, &kP, nullptr); }, -7, kLocked, L""},
      {"try add NULL out", [&] { return OBShapeTryAddPoint(s, &kP, nullptr); }, -11, IsNull(L"pIsPointAdded"),
       L"pIsPointAdded"},
      {"try set NULL out", [&] { return OBShapeTrySetPoint(s, 99, &kP, nullptr); }, -11, IsNull(L"pIsPointSet"),
       L"pIsPointSet"},
      {"try set index", [&] { return OBShapeTrySetPoint(s, -1, &kP, &flag); }, -12, kIndex, L"index"},
      {"test NULL point", [&] { return OBShapeTestPoint(s, nullptr, 0, nullptr); }, -11, IsNull(L"pPoint"),
       L"pPoint"},
      {"test NULL distance", [&] { return OBShapeTestPoint(s, &kP, 0, nullptr); }, -11, IsNull(L"pDistance"),
       L"pDistance"},
      {"test on an empty shape", [&] { return OBShapeTestPoint(empty.get(), &kP, 0, &value); }, -7,
       L"Attempted to execute operation that is not valid for the object", L""},
      {"center NULL", [&] { return OBShapeGetCenter(s, nullptr); }, -11, IsNull(L"pCenter"), L"pCenter"},
      {"heading NULL", [&] { return OBShapeGetHeading(s, nullptr); }, -11, IsNull(L"pHeading"), L"pHeading"},
      {"locked: NULL out before NULL handle", [&] { return OBShapeIsLocked(nullptr, nullptr); }, -13,
       L"pValue is in invalid format", L""},
      {"valid: NULL out before NULL handle", [&] { return OBShapeIsValid(nullptr, nullptr); }, -13,
       L"pIsValid is in invalid format", L""},
      {"locked: then the cast", [&] { return OBShapeIsLocked(e, &flag); }, -10, WrongType(L"hShape"), L"hShape"},
  };
  ExpectRefusals(table, [&] { return OBShapeGetPointCount(s, &count); });
  // The table also aims edits at the unlocked square, and none of them may have added or removed a
  // point.
  EXPECT_EQ(kSquare.size(), PointsOf(s).size()) << "refused edits change nothing";
}

TEST(ShapeFlat, NewShapeHeadsUpAndCentresAtTheOrigin) {
  Handle shape = NewShape();
  double heading = 0;
  // The centre and the lock flag start with values other than the expected ones, so a call that
  // wrote nothing would be noticed.
  KPointD centre = {5, 5};
  KBool locked = 1;
  ASSERT_EQ(0, OBShapeGetHeading(shape.get(), &heading));
  // Headings are in radians; 3 * pi / 2 points up because y grows downwards in a picture.
  EXPECT_DOUBLE_EQ(3 * M_PI / 2, heading);
  ASSERT_EQ(0, OBShapeGetCenter(shape.get(), &centre));
  EXPECT_EQ(0.0, centre.X);
  EXPECT_EQ(0.0, centre.Y);
  EXPECT_EQ(0, OBShapeIsLocked(shape.get(), &locked));
  EXPECT_EQ(0, locked);
  EXPECT_TRUE(PointsOf(shape.get()).empty());
  // Turning no points turns no heading either.
  ASSERT_EQ(0, OBShapeRotate(shape.get(), 1.0));
  ASSERT_EQ(0, OBShapeGetHeading(shape.get(), &heading));
  EXPECT_DOUBLE_EQ(3 * M_PI / 2, heading);
}

TEST(ShapeFlat, EditsMovesAndQueriesThroughTheHandle) {
  Handle shape = ShapeOf(kSquare);
  HKObject s = shape.get();
  const KPointD offset = {5, -5};
  ASSERT_EQ(0, OBShapeTranslate(s, &offset));
  // Scaling works from the origin, not from the shape's own centre. The offset moves the square to
  // x 5 to 15 and y -5 to 5 with its centre at (10, 0); doubling gives x 10 to 30, y -10 to 10 and
  // the centre (20, 0).
  ASSERT_EQ(0, OBShapeScale(s, 2.0));
  KPointD centre = {};
  ASSERT_EQ(0, OBShapeGetCenter(s, &centre));
  EXPECT_DOUBLE_EQ(20.0, centre.X);
  EXPECT_DOUBLE_EQ(0.0, centre.Y);

  const KPointD inside = {20, 0}, outside = {100, 100};
  double where = 0;
  // With 0 as the third argument only the side is reported: 1 for inside and -1 for outside. With
  // 1 the answer is a distance, positive for this inside point.
  ASSERT_EQ(0, OBShapeTestPoint(s, &inside, 0, &where));
  EXPECT_EQ(1.0, where);
  ASSERT_EQ(0, OBShapeTestPoint(s, &outside, 0, &where));
  EXPECT_EQ(-1.0, where);
  ASSERT_EQ(0, OBShapeTestPoint(s, &inside, 1, &where));
  EXPECT_NEAR(10.0, where, 1e-4) << "distance from the centre to the nearest side";

  const KPointD mid = {20, -10};
  // The new point takes index 1 and the later ones move up. It lies on the edge from (10, -10) to
  // (30, -10), so the outline keeps its form.
  ASSERT_EQ(0, OBShapeInsertPoint(s, 1, &mid));
  KPointD got = {};
  ASSERT_EQ(0, OBShapeGetPoint(s, 1, &got));
  EXPECT_EQ(20.0, got.X);
  EXPECT_EQ(-10.0, got.Y);
  // Removing it first restores the four corners, so the next edit works on the scaled square
  // again.
  ASSERT_EQ(0, OBShapeRemovePoint(s, 1));
  ASSERT_EQ(0, OBShapeSetPoint(s, 0, &mid));
  ASSERT_EQ(0, OBShapeGetPoint(s, 0, &got));
  EXPECT_EQ(-10.0, got.Y);

  ASSERT_EQ(0, OBShapeSetHeading(s, 1.25));
  double heading = 0;
  ASSERT_EQ(0, OBShapeGetHeading(s, &heading));
  // The heading is read back exactly as it was set; the points do not decide it.
  EXPECT_EQ(1.25, heading);
  ASSERT_EQ(0, OBShapeClear(s));
  EXPECT_TRUE(PointsOf(s).empty());
}

TEST(ShapeFlat, TryEditsKeepThePolygonValid) {
  Handle shape = ShapeOf(kSquare);
  HKObject s = shape.get();
  // Both flags start at the opposite of the first answer expected, so an unwritten flag fails the
  // test.
  KBool valid = 0, done = 1;
  ASSERT_EQ(0, OBShapeIsValid(s, &valid));
  EXPECT_EQ(1, valid);
  // A corner moved onto another corner would leave a degenerate polygon.
  const KPointD onCorner = kSquare[3];
  // Point 1 would land on point 3 at (0, 10), and the outline would run to (10, 10) and back along
  // the same line. The call still returns 0; the refusal shows only in the flag.
  ASSERT_EQ(0, OBShapeTrySetPoint(s, 1, &onCorner, &done));
  EXPECT_EQ(0, done);
  // After a refused edit the old corner has to be back in place.
  EXPECT_EQ(kSquare[1].X, PointsOf(s)[1].X);
  const KPointD fine = {12, 0};
  ASSERT_EQ(0, OBShapeTrySetPoint(s, 1, &fine, &done));
  EXPECT_EQ(1, done);
  // The point (1, 2) goes in as the last corner, between (0, 10) and (0, 0). It only dents the
  // left side, so no edges cross and the polygon stays valid.
  ASSERT_EQ(0, OBShapeTryAddPoint(s, &kP, &done));
  EXPECT_EQ(1, done);
  // Index 4 is the point just added, so removing it returns the outline to four corners.
  ASSERT_EQ(0, OBShapeTryRemovePoint(s, 4, &done));
  EXPECT_EQ(1, done);
  EXPECT_EQ(4u, PointsOf(s).size());
}

TEST(ShapeFlat, ALockedShapeAnswersQueriesAndItsCloneIsFree) {
  LockedOutline locked;
  KBool flag = 0;
  ASSERT_EQ(0, OBShapeIsLocked(locked.Shape(), &flag));
  EXPECT_EQ(1, flag);
  HKObject clone = nullptr;
  ASSERT_EQ(0, OBShapeClone(locked.Shape(), &clone));
  // The clone belongs to the caller. Taking ownership at once means that it is freed even if a
  // later assertion ends the test.
  Handle owned(clone);
  ASSERT_EQ(0, OBShapeIsLocked(clone, &flag));
  EXPECT_EQ(0, flag);
  EXPECT_EQ(PointsOf(locked.Shape()).size(), PointsOf(clone).size());
  // The two start values differ, so the comparison below cannot pass merely because neither was
  // written.
  double heading = 0, cloneHeading = 1;
  ASSERT_EQ(0, OBShapeGetHeading(locked.Shape(), &heading));
  ASSERT_EQ(0, OBShapeGetHeading(clone, &cloneHeading));
  EXPECT_EQ(heading, cloneHeading);
  ASSERT_EQ(0, OBShapeScale(clone, 0.5));
  ASSERT_EQ(0, OBShapeClear(clone));
  // Scaling and clearing the clone must leave the locked original alone, which shows that they do
  // not share points.
  EXPECT_EQ(4u, PointsOf(locked.Shape()).size());
}

}  // namespace
