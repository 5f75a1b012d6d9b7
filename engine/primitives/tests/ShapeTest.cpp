/*
 * Checks the outline shape: an editable list of points with a heading, its byte format, its
 * geometry and its handling as a native object with a handle. MakeShape builds the test shapes and
 * PointsOf reads their points back. LockedShape gives a shape an owner, which locks it against
 * edits until the link is cut. Many tests catch a thrown error and compare its code, message and
 * parameter, which also fixes the order in which arguments, lock and index are checked.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "OBShape.h"
#include "Thrown.h"

using Kestrel::Orbiscan::Internal::kHeadingUp;
using Kestrel::Orbiscan::Internal::OBBox;
using Kestrel::Orbiscan::Internal::OBShape;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The heading is set after the points, and by default it is the one a new or reset shape has.
std::unique_ptr<OBShape> MakeShape(std::initializer_list<KPointD> points, double heading = kHeadingUp) {
  auto s = std::make_unique<OBShape>();
  for (const KPointD& p : points) s->AddPoint(&p);
  s->SetHeading(heading);
  return s;
}

std::vector<KPointD> PointsOf(const OBShape& s) {
  int32_t n = 0;
  s.GetPointCount(&n);
  std::vector<KPointD> out(static_cast<size_t>(n));
  // An empty vector may return a null data pointer, so GetPoints is called only when there are
  // points to copy.
  if (n) s.GetPoints(out.data());
  return out;
}

// A minimal type whose objects are a bare header; it exists only to have something that can own a
// shape.
const KType kOwnerType = {L"TestOwner", KObjectTypeOf, K_FALSE, sizeof(KObjectHeader), 0, KObjectDefaultFree,
                          {}, nullptr, {}};

// A shape owned by another object, as recognition details own their outline.
struct LockedShape {
  HKObject owner = nullptr;
  std::unique_ptr<OBShape> shape;
  // Taking ownership through the handle is what makes IsLocked true; the shape has no separate
  // lock call here.
  explicit LockedShape(std::unique_ptr<OBShape> s) : shape(std::move(s)) {
    EXPECT_EQ(0, KObjectCreate(&kOwnerType, &owner));
    EXPECT_EQ(0, KObjectTakeOwnership(owner, shape->GetHandle()));
  }
  ~LockedShape() {
    // The link is cut before the owner is freed. Otherwise the shape, which the unique_ptr
    // destroys after this body, would still point to a freed owner.
    shape->GetHandle()->Owner = nullptr;
    KObjectFree(owner);
  }
};

TEST(Shape, NewShapeIsEmptyFacingUpWithA32ByteBlob) {
  OBShape s;
  EXPECT_EQ(L"OBShape", std::wstring(OBShapeTypeOf()->Name));
  EXPECT_EQ(KObjectTypeOf(), OBShapeTypeOf()->GetBaseType());
  EXPECT_TRUE(KObjectIsOfType(OBShapeTypeOf(), s.GetHandle()));
  EXPECT_EQ(&s, OBShape::FromHandle(s.GetHandle()));
  EXPECT_EQ(Kestrel::KNativeObject::HeaderOffset(), OBShapeTypeOf()->HeaderOffset);
  EXPECT_EQ(L"OBShape", std::wstring(s.GetClass()->name));
  EXPECT_EQ(Kestrel::KNativeObject::ClassInfo(), s.GetClass()->base);
  EXPECT_FALSE(s.GetClass()->isAbstract);
  double heading = 0;
  s.GetHeading(&heading);
  // This is 3 * pi / 2. With y pointing down, its sine of -1 means towards smaller y, which is up.
  EXPECT_EQ(4.71238898038469, heading);
  EXPECT_FALSE(s.IsLocked());
  // An empty shape is just the header: 4 bytes total size, 4 bytes count, 16 reserved bytes and
  // the heading as an 8-byte double.
  ASSERT_EQ(32u, s.GetSerializedSize());

  uint8_t blob[32];
  uint32_t size = 0;
  s.Serialize(blob, sizeof blob, &size);
  EXPECT_EQ(32u, size);
  // The first byte is the total size of 32. The bytes not listed are zero, which covers the count
  // and the reserved part, and the heading is copied in at offset 24.
  uint8_t expected[32] = {32, 0, 0, 0};
  std::memcpy(expected + 24, &heading, 8);  // little-endian host
  EXPECT_EQ(0, std::memcmp(expected, blob, 32));
}

TEST(Shape, HandleIsFreedThroughTheTypeRecordUnlessOwned) {
  // A plain pointer, because KObjectFree destroys the shape through its handle and a smart pointer
  // would delete it a second time.
  OBShape* s = new OBShape();
  KPointD p{1, 2};
  s->AddPoint(&p);
  KObjectFree(s->GetHandle());  // the sanitizer build reports a leak or a bad free here

  LockedShape locked(MakeShape({{1, 1}}));
  // The free must have no effect, because the shape is read on the next line and destroyed later
  // by its unique_ptr.
  KObjectFree(locked.shape->GetHandle());  // ignored: it has an owner
  EXPECT_TRUE(locked.shape->IsLocked());
}

TEST(Shape, BlobGoldenBytesAndRoundTrip) {
  auto s = MakeShape({{1.5, -2.0}, {3.0, 4.25}}, 0.5);
  // The header takes 32 bytes and each point two doubles, so 32 + 2 * 16 = 64.
  ASSERT_EQ(64u, s->GetSerializedSize());
  // The buffer is 6 bytes longer than the blob and prefilled, so a write beyond the blob's end
  // would show.
  std::vector<uint8_t> blob(70, 0xAB);
  uint32_t size = 0;
  s->Serialize(blob.data(), static_cast<uint32_t>(blob.size()), &size);
  ASSERT_EQ(64u, size);
  const uint8_t golden[64] = {
      0x40, 0, 0, 0, 2, 0, 0, 0,                          // total size, count
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // reserved
      0, 0, 0, 0, 0, 0, 0xE0, 0x3F,                       // heading 0.5
      0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0,  // (1.5, -2)
      0, 0, 0, 0, 0, 0, 0x08, 0x40, 0, 0, 0, 0, 0, 0, 0x11, 0x40,  // (3, 4.25)
  };
  EXPECT_EQ(0, std::memcmp(golden, blob.data(), 64));
  for (size_t i = 64; i < blob.size(); ++i) EXPECT_EQ(0xAB, blob[i]) << "bytes behind the blob are left alone";

  OBShape back;
  uint32_t consumed = 0;
  // Deserialize gets all 70 bytes and uses 64: the total stored in the blob decides where reading
  // ends, not the buffer size.
  back.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &consumed);
  EXPECT_EQ(64u, consumed);
  double heading = 0;
  back.GetHeading(&heading);
  EXPECT_EQ(0.5, heading);
  const std::vector<KPointD> pts = PointsOf(back);
  ASSERT_EQ(2u, pts.size());
  EXPECT_EQ(1.5, pts[0].X);
  EXPECT_EQ(-2.0, pts[0].Y);
  EXPECT_EQ(3.0, pts[1].X);
  EXPECT_EQ(4.25, pts[1].Y);

  // The exact size works; one byte less is refused.
  uint8_t exact[64];
  s->Serialize(exact, 64, &size);
  // 63 bytes fail although the buffer really has 64, so it is the stated size that counts.
  Thrown t = Catch([&] { s->Serialize(exact, 63, &size); });
  EXPECT_EQ(K_E_ARGUMENT, t.code);
  EXPECT_EQ(L"bufferSize is smaller than the blob", t.message);
  EXPECT_EQ(L"bufferSize", t.param);
  EXPECT_EQ(K_E_ARGUMENT_NULL, Catch([&] { s->Serialize(nullptr, 64, &size); }).code);
  EXPECT_EQ(L"pSize", Catch([&] { s->Serialize(exact, 64, nullptr); }).param);
}

TEST(Shape, RefusedBlobLeavesTheShapeReset) {
  // Three points make a blob of 32 + 3 * 16 = 80 bytes, the size that the cases below pass or
  // undercut by one.
  auto good = MakeShape({{1, 2}, {3, 4}, {5, 6}});
  std::vector<uint8_t> blob(good->GetSerializedSize());
  uint32_t size = 0;
  good->Serialize(blob.data(), static_cast<uint32_t>(blob.size()), &size);
  std::vector<uint8_t> inconsistent = blob;
  // Two points need 64 bytes, while the total still says 80.
  inconsistent[4] = 2;  // count no longer matches the total size
  std::vector<uint8_t> huge = blob;
  // The total becomes 0xFFFFFFF0 and the count 0x0FFFFFFF, whose points alone take 16 * 0x0FFFFFFF
  // = 0xFFFFFFF0 bytes. With the 32 header bytes the sum no longer fits 32 bits. The case is
  // refused because the total exceeds the 80-byte buffer.
  huge[0] = 0xF0, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0xFF;
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x0F;

  struct Case {
    const char* name;
    const void* buffer;
    uint32_t bufferSize;
    bool nullSize;
    KResult code;
    // A null message means that only the code is compared.
    const wchar_t* message;
  } cases[] = {
      {"null buffer", nullptr, 80, false, K_E_ARGUMENT_NULL, L"pBuffer is NULL"},
      {"null size", blob.data(), 80, true, K_E_ARGUMENT_NULL, L"pSize is NULL"},
      {"under 8 bytes", blob.data(), 7, false, K_E_ARGUMENT, L"bufferSize is smaller than the blob"},
      {"total above buffer", blob.data(), 79, false, K_E_ARGUMENT, L"bufferSize is smaller than the blob"},
      {"total above buffer, huge", huge.data(), 80, false, K_E_ARGUMENT, L"bufferSize is smaller than the blob"},
      {"count contradicts total", inconsistent.data(), 80, false, K_E_FORMAT, nullptr},
  };
  for (const Case& c : cases) {
    // The shape starts with points and a heading of 1, so the checks can tell a reset from a shape
    // left as it was. The consumed size, in contrast, must keep its old value.
    auto s = MakeShape({{9, 9}, {8, 8}}, 1.0);
    uint32_t consumed = 12345;
    Thrown t = Catch([&] { s->Deserialize(c.buffer, c.bufferSize, c.nullSize ? nullptr : &consumed); });
    EXPECT_EQ(c.code, t.code) << c.name;
    if (c.message) {
      EXPECT_EQ(c.message, t.message) << c.name;
    }
    EXPECT_TRUE(PointsOf(*s).empty()) << c.name;
    double heading = 0;
    s->GetHeading(&heading);
    EXPECT_EQ(kHeadingUp, heading) << c.name;
    EXPECT_EQ(12345u, consumed) << c.name;
  }
}

TEST(Shape, LockRefusesEditsButNotReadsAndChecksComeInOrder) {
  LockedShape locked(MakeShape({{0, 0}, {4, 0}, {4, 4}}));
  OBShape& s = *locked.shape;
  ASSERT_TRUE(s.IsLocked());
  const KPointD p{1, 1};
  // A value no call would report, which shows later that the refused Try calls wrote nothing
  // through the pointer.
  KBool done = 7;
  // Some entries also pass a bad index or a null output. They must still report the lock, which
  // shows that it is tested before those arguments.
  struct Edit {
    const char* name;
    std::function<void()> run;
  } edits[] = {
      {"Clear", [&] { s.Clear(); }},
      {"AddPoint", [&] { s.AddPoint(&p); }},
      {"InsertPoint", [&] { s.InsertPoint(0, &p); }},
      {"SetPoint", [&] { s.SetPoint(0, &p); }},
      {"RemovePoint bad index", [&] { s.RemovePoint(99); }},
      {"TryAddPoint", [&] { s.TryAddPoint(&p, &done); }},
      {"TryInsertPoint bad index", [&] { s.TryInsertPoint(-1, &p, &done); }},
      {"TrySetPoint", [&] { s.TrySetPoint(0, &p, &done); }},
      {"TryRemovePoint null out", [&] { s.TryRemovePoint(0, nullptr); }},
      {"Translate", [&] { s.Translate(&p); }},
      {"Scale", [&] { s.Scale(2); }},
      {"Rotate", [&] { s.Rotate(1); }},
      {"SetHeading", [&] { s.SetHeading(1); }},
  };
  for (const Edit& e : edits) {
    Thrown t = Catch(e.run);
    EXPECT_EQ(K_E_INVALID_OPERATION, t.code) << e.name;
    EXPECT_EQ(L"Shape is locked", t.message) << e.name;
  }
  // The Try variants throw on a locked shape too, instead of reporting failure through the output.
  EXPECT_EQ(7, done);
  // A NULL point is tested before the lock.
  Thrown t = Catch([&] { s.AddPoint(nullptr); });
  EXPECT_EQ(K_E_ARGUMENT_NULL, t.code);
  EXPECT_EQ(L"pPoint", t.param);
  EXPECT_EQ(L"pPoint is NULL", t.message);
  EXPECT_EQ(L"pPoint", Catch([&] { s.TryInsertPoint(0, nullptr, &done); }).param);

  // Reads keep working; Reset, CopyPoints into the shape and Deserialize ignore the lock.
  EXPECT_EQ(3u, PointsOf(s).size());
  EXPECT_EQ(4.0, s.GetBoundingBox().Width);
  auto src = MakeShape({{7, 7}}, 2.0);
  // CopyPoints replaces the three points with the source's single one and brings its heading of 2
  // along.
  OBShape::CopyPoints(src.get(), &s);
  ASSERT_EQ(1u, PointsOf(s).size());
  double heading = 0;
  s.GetHeading(&heading);
  EXPECT_EQ(2.0, heading);
  // A clone of a locked shape is unlocked.
  std::unique_ptr<OBShape> clone(s.Clone());
  EXPECT_FALSE(clone->IsLocked());
  EXPECT_EQ(7.0, PointsOf(*clone)[0].X);
  s.Reset();
  EXPECT_TRUE(PointsOf(s).empty());
}

TEST(Shape, IndexesOutsideTheListAreRefused) {
  auto empty = MakeShape({});
  auto three = MakeShape({{0, 0}, {4, 0}, {4, 4}});
  KPointD p{1, 1};
  KBool done = 0;
  for (OBShape* s : {empty.get(), three.get()}) {
    int32_t n = 0;
    s->GetPointCount(&n);
    // The first valid index is 0 and the last n - 1. For the empty shape n is 0, so index 0 itself
    // is refused. InsertPoint refuses n as well: it cannot append, which is left to AddPoint.
    for (int32_t index : {-1, n, n + 5}) {
      const std::function<void()> ops[] = {
          [&] { s->GetPoint(index, &p); },         [&] { s->SetPoint(index, &p); },
          [&] { s->InsertPoint(index, &p); },      [&] { s->RemovePoint(index); },
          [&] { s->TryInsertPoint(index, &p, &done); }, [&] { s->TrySetPoint(index, &p, &done); },
          [&] { s->TryRemovePoint(index, &done); },
      };
      for (size_t k = 0; k < std::size(ops); ++k) {
        Thrown t = Catch(ops[k]);
        EXPECT_EQ(K_E_ARGUMENT_OUT_OF_RANGE, t.code) << "op " << k << " index " << index;
        EXPECT_EQ(L"index is out of range", t.message);
        EXPECT_EQ(L"index", t.param);
      }
    }
  }
  // None of the refused calls may have added or removed a point.
  EXPECT_EQ(3u, PointsOf(*three).size());
}

TEST(Shape, EditingOperationsPlaceThePoints) {
  auto s = MakeShape({{0, 0}, {1, 0}});
  const KPointD a{5, 5}, b{6, 6};
  // The list runs through (0,0) (5,5) (1,0), then (6,6) (5,5) (1,0) after SetPoint, and ends as
  // (6,6) (5,5) once index 2 is removed.
  s->InsertPoint(1, &a);  // takes index 1
  s->SetPoint(0, &b);
  s->RemovePoint(2);
  std::vector<KPointD> pts = PointsOf(*s);
  ASSERT_EQ(2u, pts.size());
  EXPECT_EQ(6.0, pts[0].X);
  EXPECT_EQ(5.0, pts[1].X);
  // 10 is more than a full turn of about 6.28, so a stored value that had been wrapped would show.
  s->SetHeading(10);
  s->Clear();
  double heading = 0;
  s->GetHeading(&heading);
  EXPECT_EQ(10.0, heading) << "Clear keeps the heading; SetHeading stores the value unchanged";
  s->Reset();
  s->GetHeading(&heading);
  EXPECT_EQ(kHeadingUp, heading);
}

TEST(Shape, TransformsCentreAndHeading) {
  auto s = MakeShape({{1, 1}, {3, 1}, {3, 2}, {1, 2}}, kHeadingUp);
  KPointD c{};
  s->GetCenter(&c);
  // The x values 1, 3, 3, 1 give 2 and the y values 1, 1, 2, 2 give 1.5. Rotate turns the points
  // around this centre.
  EXPECT_EQ(2.0, c.X);
  EXPECT_EQ(1.5, c.Y);
  const std::vector<KPointD> before = PointsOf(*s);

  s->Rotate(kPi / 2);
  double heading = -1;
  s->GetHeading(&heading);
  EXPECT_NEAR(0.0, heading, 1e-15) << "3*pi/2 turned by pi/2 wraps to 0";
  std::vector<KPointD> turned = PointsOf(*s);
  // (1, 1) is (-1, -0.5) from the centre; a quarter turn maps it to (0.5, -1).
  EXPECT_NEAR(2.5, turned[0].X, 1e-12);
  EXPECT_NEAR(0.5, turned[0].Y, 1e-12);
  // Three more quarter turns complete the circle, so the points must be back where they started,
  // up to rounding.
  for (int i = 0; i < 3; ++i) s->Rotate(kPi / 2);
  const std::vector<KPointD> back = PointsOf(*s);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(before[i].X, back[i].X, 1e-12);
    EXPECT_NEAR(before[i].Y, back[i].Y, 1e-12);
  }

  s->SetHeading(0.5);
  // 0.5 - 1 is negative, so a full turn is added and the heading becomes about 5.78.
  s->Rotate(-1);
  s->GetHeading(&heading);
  EXPECT_DOUBLE_EQ(0.5 - 1 + 2 * kPi, heading);

  auto empty = MakeShape({});
  // With no points there is no centre to turn around, and the heading stays as it was too.
  empty->Rotate(kPi / 2);
  empty->GetHeading(&heading);
  EXPECT_EQ(kHeadingUp, heading);

  s->SetHeading(1.0);
  const std::vector<KPointD> unscaled = PointsOf(*s);
  // Scaling works from the origin and not from the shape's centre, so a factor of -1 flips the
  // sign of each coordinate. The heading does not follow.
  s->Scale(-1);
  const std::vector<KPointD> mirrored = PointsOf(*s);
  for (size_t i = 0; i < unscaled.size(); ++i) {
    EXPECT_EQ(-unscaled[i].X, mirrored[i].X);
    EXPECT_EQ(-unscaled[i].Y, mirrored[i].Y);
  }
  s->GetHeading(&heading);
  EXPECT_EQ(1.0, heading);
  const KPointD offset{10, -3};
  s->Translate(&offset);
  EXPECT_EQ(mirrored[0].X + 10, PointsOf(*s)[0].X);
  EXPECT_EQ(mirrored[0].Y - 3, PointsOf(*s)[0].Y);
}

TEST(Shape, PointTestBoundsAndMinimumAreaRectangle) {
  auto square = MakeShape({{10, 10}, {30, 10}, {30, 30}, {10, 30}});
  double d = 0;
  const KPointD centre{20, 20}, far{100, 100}, edge{10, 20};
  // With 0 as the second argument the result is only a side: 1 inside, -1 outside and 0 on the
  // edge.
  square->TestPoint(&centre, 0, &d);
  EXPECT_EQ(1.0, d);
  square->TestPoint(&far, 0, &d);
  EXPECT_EQ(-1.0, d);
  square->TestPoint(&edge, 0, &d);
  EXPECT_EQ(0.0, d);
  // With 1 it is the distance to the nearest edge: the centre at 20 lies 10 away from the sides at
  // 10 and 30.
  square->TestPoint(&centre, 1, &d);
  EXPECT_NEAR(10.0, d, 1e-6);

  const OBBox bounds = square->GetBoundingBox();
  EXPECT_EQ(20.0, bounds.CenterX);
  EXPECT_EQ(20.0, bounds.CenterY);
  EXPECT_EQ(20.0, bounds.Width);
  EXPECT_EQ(20.0, bounds.Height);
  EXPECT_EQ(kHeadingUp, bounds.Angle);
  // An empty shape has a bounding box of zeros facing up, while the minimum-area rectangle and the
  // point test refuse it further down.
  const OBBox none = MakeShape({})->GetBoundingBox();
  EXPECT_EQ(0.0, none.CenterX);
  EXPECT_EQ(0.0, none.Width);
  EXPECT_EQ(kHeadingUp, none.Angle);

  const OBBox r = square->GetMinAreaRect();
  EXPECT_NEAR(20.0, r.CenterX, 1e-4);
  EXPECT_NEAR(20.0, r.CenterY, 1e-4);
  EXPECT_NEAR(20.0, r.Width, 1e-4);
  EXPECT_NEAR(20.0, r.Height, 1e-4);
  // A square has equal sides, so either of them may set the angle, and both results a quarter turn
  // apart are accepted.
  EXPECT_TRUE(std::fabs(r.Angle - kPi) < 1e-6 || std::fabs(r.Angle - 3 * kPi / 2) < 1e-6) << r.Angle;

  // The old angle a in [-90, 0) degrees becomes (360 - a) mod 180 in radians, and
  // Height is the side along that angle: an axis-parallel bar gives a = -90, so
  // 3 pi / 2 with its short side as Height.
  auto bar = MakeShape({{0, 0}, {40, 0}, {40, 10}, {0, 10}});
  const OBBox b = bar->GetMinAreaRect();
  EXPECT_NEAR(3 * kPi / 2, b.Angle, 1e-6);
  // The sides are 40 and 10 in both positions of the bar, but Width and Height swap once it is
  // turned, so code using them has to read them together with the angle.
  EXPECT_NEAR(40.0, b.Width, 1e-4);
  EXPECT_NEAR(10.0, b.Height, 1e-4);
  EXPECT_NEAR(20.0, b.CenterX, 1e-4);
  EXPECT_NEAR(5.0, b.CenterY, 1e-4);
  // The same bar turned by 30 degrees: a = -30, so 210 degrees, along its long side.
  bar->Rotate(kPi / 6);
  const OBBox t = bar->GetMinAreaRect();
  EXPECT_NEAR(7 * kPi / 6, t.Angle, 1e-5);
  EXPECT_NEAR(10.0, t.Width, 1e-3);
  EXPECT_NEAR(40.0, t.Height, 1e-3);

  auto empty = MakeShape({});
  EXPECT_EQ(K_E_INVALID_OPERATION, Catch([&] { empty->TestPoint(&centre, 0, &d); }).code);
  Thrown t2 = Catch([&] { empty->GetMinAreaRect(); });
  EXPECT_EQ(K_E_INVALID_OPERATION, t2.code);
  EXPECT_EQ(L"Attempted to execute operation that is not valid for the object", t2.message);
  EXPECT_EQ(L"pDistance", Catch([&] { square->TestPoint(&centre, 0, nullptr); }).param);
}

}  // namespace
