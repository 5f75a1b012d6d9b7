/*
 * Exercises the C++ wrapper of a native shape and its point collection, with the native object as
 * the reference. Edits go in through the wrapper, and the vertices are then read back from the raw
 * handle, so a wrapper that kept its own copy would be found out. The change counter is checked
 * beside the vertices, because public edits raise it and the Item workers do not. The later tests
 * cover ownership, locking and geometry, using either a fresh square or an outline that an engine
 * has just recognised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "FlatFixtures.h"
#include "KCore.h"
#include "OBLrn.h"
#include "OBRecognitionDetails.h"
#include "RecognitionFixtures.h"
#include "WxCaught.h"
#include "wxOBShape.h"

using namespace Kestrel;
using Kestrel::Orbiscan::wxOBShape;
using KGuiTest::CatchWx;
using KGuiTest::ExpectThrown;

// Points compare exactly: every expected vertex here is reached without rounding. In
// the global namespace beside KPointD, so the vector comparisons find it.
static bool operator==(const KPointD& a, const KPointD& b) { return a.X == b.X && a.Y == b.Y; }
// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints coordinates
// instead of raw bytes.
static void PrintTo(const KPointD& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }

namespace {

using Points = std::vector<KPointD>;

// Side 10 and centre (5, 5); the vertex, distance and centre values expected below are worked out
// from these four corners.
const Points kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

using FlatTest::Handle;
// The vertices as the native shape holds them, read past the wrapper.
using FlatTest::PointsOf;

// Fills the shape through the AddItem worker, so a test starts with its vertices in place and a
// change count of zero.
std::unique_ptr<wxOBShape> ShapeOf(const Points& points) {
  auto shape = std::make_unique<wxOBShape>();
  for (const KPointD& p : points) shape->GetPoints()->AddItem(p);
  return shape;
}

// An engine that has learned a picture and just found it again: its first result's
// outline belongs to the result, so the engine refuses edits of it.
struct RecognisedOutline {
  // The model goes after the engine that made it.
  Handle model;
  // Members are destroyed in reverse order of declaration, so this engine is released before the
  // model above it; swapping the two lines would reverse that.
  Handle engine = FlatTest::NewEngine();
  EngineTest::Image picture = EngineTest::GrayImageOf(EngineTest::TexturedPicture(160, 120, 5));
  HKObject outline = nullptr;

  // The calls depend on each other: the model is learned from the picture, added to the engine,
  // and only then can the same picture be recognised. EXPECT is used because the ASSERT macros
  // return a value-less result that a constructor cannot give; after a failure outline may still
  // be null, which the test using it checks first.
  RecognisedOutline() {
    HKObject h = nullptr;
    EXPECT_EQ(OBEngineCreateModel(engine.get(), &h), 0);
    model.reset(h);
    uint32_t id = 0;
    int32_t status = 0;
    EXPECT_EQ(OBLrnUpdateModel(engine.get(), model.get(), picture->GetHandle(), &id, &status), 0);
    EXPECT_EQ(OBEngineAddModel(engine.get(), model.get(), 1), 0);
    KBool found = 0;
    EXPECT_EQ(OBRecRecognize(engine.get(), picture->GetHandle(), &found), 0);
    EXPECT_EQ(found, 1);
    HKObject details = nullptr;
    EXPECT_EQ(OBRecGetRecognitionDetails(engine.get(), 0, &details), 0);
    EXPECT_EQ(OBRecognitionDetailsGetShape(details, &outline), 0);
  }
};

TEST(WxShapePoints, AddCountsFromZeroAndGetReadsTheNativeVertex) {
  wxOBShape shape;
  wxOBShape::PointCollection* points = shape.GetPoints();
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->GetOwner(), &shape);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(points->Add(kSquare[static_cast<size_t>(i)]), i);
  EXPECT_EQ(points->GetCount(), 3);
  EXPECT_TRUE(points->Get(1) == kSquare[1]);
  EXPECT_EQ(points->GetChangeCount(), 3);
  EXPECT_EQ(PointsOf(shape.GetHandle()), Points(kSquare.begin(), kSquare.begin() + 3));

  // With three points, 3 is the first index past the end.
  ExpectThrown(CatchWx([&] { points->Get(3); }), "wxKArgumentOutOfRangeException", K_E_ARGUMENT_OUT_OF_RANGE,
               "index is out of range", "index");
  // The point asked for is present, so the exception shows that searching itself is unsupported,
  // not that the search failed.
  ExpectThrown(CatchWx([&] { points->IndexOf(kSquare[0]); }), "wxKNotSupportedException", K_E_NOT_SUPPORTED,
               wxKException::GetDefaultMessage(K_E_NOT_SUPPORTED), "");

  // CopyTo is given no length, so the caller must size the buffer to the count beforehand.
  Points copied(3);
  EXPECT_EQ(points->CopyTo(copied.data()), 0);
  EXPECT_EQ(copied, PointsOf(shape.GetHandle()));
  EXPECT_EQ(CatchWx([&] { points->CopyTo(nullptr); })->GetCode(), K_E_ARGUMENT_NULL);
}

TEST(WxShapePoints, InsertAtZeroLeadsAndRemoveAtZeroUndoesIt) {
  auto shape = ShapeOf(Points(kSquare.begin(), kSquare.begin() + 3));
  wxOBShape::PointCollection* points = shape->GetPoints();
  const KPointD p = {-5, -5};
  points->Insert(0, p);
  EXPECT_EQ(PointsOf(shape->GetHandle()), (Points{p, kSquare[0], kSquare[1], kSquare[2]}));
  points->RemoveAt(0);
  EXPECT_EQ(PointsOf(shape->GetHandle()), Points(kSquare.begin(), kSquare.begin() + 3));
  // One insert and one removal; the three points from ShapeOf went in uncounted.
  EXPECT_EQ(points->GetChangeCount(), 2);
}

TEST(WxShapePoints, PublicEditsCountChangesAndWorkersDoNot) {
  auto shape = ShapeOf(kSquare);
  wxOBShape::PointCollection* points = shape->GetPoints();
  EXPECT_EQ(points->GetChangeCount(), 0) << "AddItem is a worker";
  // The count goes 4, 4 after SetItem, 5 after InsertItem, 4 after RemoveItemAt and 3 after
  // RemoveItemRange, so AddItem returns index 3.
  const KPointD p = {3, 4};
  points->SetItem(0, p);
  points->InsertItem(1, p);
  points->RemoveItemAt(1);
  points->RemoveItemRange(0, 1);
  EXPECT_EQ(points->AddItem(p), 3);
  points->ClearItems();
  EXPECT_EQ(points->GetChangeCount(), 0);
  EXPECT_TRUE(PointsOf(shape->GetHandle()).empty());

  // The same kinds of edit through the public members: {p}, then {corner 1, p}, then {corner 1,
  // corner 2}, then {corner 2}, which makes four counted changes.
  points->Add(p);
  points->Insert(0, kSquare[1]);
  points->Set(1, kSquare[2]);
  points->RemoveAt(0);
  EXPECT_EQ(points->GetChangeCount(), 4);
  EXPECT_EQ(PointsOf(shape->GetHandle()), (Points{kSquare[2]}));
}

TEST(WxShapePoints, RemoveItemRangeOnFourPoints) {
  struct Case {
    int32_t index, count;
    int32_t code;  // 0: success
    const char* message;
    const char* param;
    std::vector<int> left;  // indices into the square
  };
  // The rows cover everything, one point, an empty range and a middle range, then two refusals.
  // (3, 2) fails because 5 exceeds 4; (-1, 2) has a harmless sum of 1, so only a separate test of
  // the index can refuse it.
  const Case cases[] = {
      {0, 4, 0, "", "", {}},
      {2, 1, 0, "", "", {0, 1, 3}},
      {1, 0, 0, "", "", {0, 1, 2, 3}},
      {1, 2, 0, "", "", {0, 3}},
      {3, 2, K_E_ARGUMENT, "index plus count is greater than GetCount()", "", {0, 1, 2, 3}},
      {-1, 2, K_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index", {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.index << ", " << c.count << ")");
    // A fresh square for each row, since a successful removal changes the shape.
    auto shape = ShapeOf(kSquare);
    KGuiTest::WxCaught e = CatchWx([&] { shape->GetPoints()->RemoveItemRange(c.index, c.count); });
    if (c.code) {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetCode(), c.code);
      EXPECT_EQ(e->GetMessage(), c.message);
      EXPECT_EQ(KGuiTest::ParamName(e.get()), c.param);
    } else {
      EXPECT_FALSE(e);
    }
    // Compared after refusals too: a rejected range must leave all four points in place.
    Points left;
    for (int i : c.left) left.push_back(kSquare[static_cast<size_t>(i)]);
    EXPECT_EQ(PointsOf(shape->GetHandle()), left);
    EXPECT_EQ(shape->GetPoints()->GetChangeCount(), 0);
  }
}

TEST(WxShapePoints, TwoCollectionsOverOneShapeAgree) {
  auto shape = ShapeOf(kSquare);
  // The second wrapper does not claim the handle, so the shape is freed once, by the first.
  wxOBShape view(shape->GetHandle(), false);
  shape->GetPoints()->Set(2, {7, 7});
  EXPECT_TRUE(view.GetPoints()->Get(2) == (KPointD{7, 7}));
  // Removing through one wrapper and counting through the other gives 3, so neither collection may
  // cache the vertices or their number.
  view.GetPoints()->RemoveAt(0);
  EXPECT_EQ(shape->GetPoints()->GetCount(), 3);
}

TEST(WxShapePoints, ACollectionNeedsAnOwner) {
  ExpectThrown(CatchWx([] { wxOBShape::PointCollection points(nullptr); }), "wxKArgumentNullException",
               K_E_ARGUMENT_NULL, "pOwner is NULL", "pOwner");
}

TEST(WxShape, AResultOutlineIsLockedAndItsCloneIsNot) {
  RecognisedOutline found;
  ASSERT_NE(found.outline, nullptr);
  const Points before = PointsOf(found.outline);
  ASSERT_FALSE(before.empty());
  std::unique_ptr<wxOBShape> clone;
  {
    wxOBShape outline(found.outline, false);
    EXPECT_FALSE(outline.IsClaimed());
    ExpectThrown(CatchWx([&] { outline.GetPoints()->Set(0, {1, 2}); }), "wxKInvalidOperationException",
                 K_E_INVALID_OPERATION, "Shape is locked", "");
    // A refused edit must not be counted as a change.
    EXPECT_EQ(outline.GetPoints()->GetChangeCount(), 0);
    ExpectThrown(CatchWx([&] { outline.Translate({1, 1}); }), "wxKInvalidOperationException",
                 K_E_INVALID_OPERATION, "Shape is locked", "");
    // Cloned inside the block so that the copy has to outlive the wrapper it came from.
    clone.reset(outline.Clone());
  }
  // The unclaimed wrapper is gone; the result's outline lives on unchanged.
  EXPECT_EQ(PointsOf(found.outline), before);

  ASSERT_TRUE(clone);
  EXPECT_TRUE(clone->IsClaimed());
  EXPECT_NE(clone->GetHandle(), found.outline);
  // The lock is not carried over to the clone, and the last check shows that its edit does not
  // reach the result's outline.
  clone->GetPoints()->Set(0, {1, 2});
  EXPECT_TRUE(clone->GetPoints()->Get(0) == (KPointD{1, 2}));
  EXPECT_EQ(clone->GetPoints()->GetChangeCount(), 1);
  EXPECT_EQ(PointsOf(found.outline), before);
}

// The wrappers that made or cloned their shape free it (the sanitizer run reports a
// leak otherwise); a wrapper of a borrowed shape leaves it be.
TEST(WxShape, OnlyOwningWrappersFreeTheirShape) {
  // This raw handle has no owning wrapper until the final block adopts it with true; the earlier
  // wrappers pass false.
  HKObject native = nullptr;
  ASSERT_EQ(OBShapeCreate(&native), 0);
  for (const KPointD& p : kSquare) ASSERT_EQ(OBShapeAddPoint(native, &p), 0);
  { wxOBShape borrowed(native, false); }
  EXPECT_EQ(PointsOf(native), kSquare);
  {
    wxOBShape made;
    // The borrowing temporary dies at the end of this statement, while its clone lives on with its
    // own vertices.
    std::unique_ptr<wxOBShape> copy(wxOBShape(native, false).Clone());
    EXPECT_EQ(PointsOf(copy->GetHandle()), kSquare);
    EXPECT_TRUE(made.IsClaimed());
  }
  { wxOBShape adopted(native, true); }
}

TEST(WxShape, WrapsOnlyShapes) {
  // An engine is a genuine native object of another type, so the refusal must come from a type
  // check rather than a null check.
  Handle engine = FlatTest::NewEngine();
  KGuiTest::WxCaught e = CatchWx([&] { wxOBShape wrong(engine.get(), false); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCode(), K_E_ARGUMENT);
}

TEST(WxShape, MovesAndQueriesTheNativeShape) {
  auto shape = ShapeOf(kSquare);
  EXPECT_TRUE(shape->IsValid());
  EXPECT_TRUE(shape->GetCenter() == (KPointD{5, 5}));
  // Without the distance flag only the side is reported, 1 inside and -1 outside; with it, the
  // centre lies 5 from the nearest edge.
  EXPECT_EQ(shape->TestPoint({5, 5}, false), 1.0);
  EXPECT_EQ(shape->TestPoint({20, 20}, false), -1.0);
  EXPECT_DOUBLE_EQ(shape->TestPoint({5, 5}, true), 5.0);

  // The square moves to (5, -5)..(15, 5), then doubles to (10, -10)..(30, 10), whose centre is
  // (20, 0).
  shape->Translate({5, -5});
  shape->Scale(2.0);  // about the origin
  EXPECT_TRUE(shape->GetCenter() == (KPointD{20, 0}));
  shape->Rotate(M_PI);  // about the centroid: the first vertex goes to the opposite corner
  const KPointD first = shape->GetPoints()->Get(0);
  // Half a turn about (20, 0) takes (10, -10) to (30, 10). M_PI is itself rounded, hence the
  // tolerance here instead of exact comparison.
  EXPECT_NEAR(first.X, 30.0, 1e-9);
  EXPECT_NEAR(first.Y, 10.0, 1e-9);

  shape->GetPoints()->RemoveItemRange(2, 2);
  EXPECT_FALSE(shape->IsValid()) << "two points make no outline";
}

}  // namespace
