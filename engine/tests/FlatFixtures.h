// Support for the flat-function tests: handles released by KObjectFree, and a table
// runner that checks a failing call's result against the thread's last error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../core/tests/LastError.h"
#include "Handle.h"
#include "KImage.h"
#include "OBEngine.h"
#include "OBModel.h"
#include "OBRec.h"
#include "OBShapeFlat.h"

namespace FlatTest {

using KTest::Handle;

inline Handle NewEngine() {
  HKObject engine = nullptr;
  EXPECT_EQ(0, OBEngineCreate(&engine));
  return Handle(engine);
}

inline Handle NewShape() {
  HKObject shape = nullptr;
  EXPECT_EQ(0, OBShapeCreate(&shape));
  return Handle(shape);
}

inline Handle NewImage(KPixelFormat format, uint32_t width, uint32_t height) {
  HKImage image = nullptr;
  EXPECT_EQ(0, KImageCreate(format, width, height, 0, 0.0f, 0.0f, &image));
  return Handle(image);
}

// A shape through the flat functions, from its points.
inline Handle ShapeOf(const std::vector<KPointD>& points) {
  Handle shape = NewShape();
  for (const KPointD& p : points) EXPECT_EQ(0, OBShapeAddPoint(shape.get(), &p));
  return shape;
}

inline std::vector<KPointD> PointsOf(HKObject shape) {
  int32_t count = -1;
  EXPECT_EQ(0, OBShapeGetPointCount(shape, &count));
  std::vector<KPointD> points(static_cast<size_t>(count > 0 ? count : 0));
  if (!points.empty()) EXPECT_EQ(0, OBShapeGetPoints(shape, points.data()));
  return points;
}

// One refused call: its result, message and parameter name ("" for none).
using Refusal = KTestError::Misuse;

// Runs each refusal after an earlier failure is on record, so the call must drop
// it; after each one a successful call must leave the thread without a last error.
inline void ExpectRefusals(const std::vector<Refusal>& table, const std::function<KResult()>& succeeding) {
  for (const Refusal& r : table) {
    KTestError::ExpectMisuse(r);
    SCOPED_TRACE(r.what);
    EXPECT_LE(0, succeeding());
    EXPECT_EQ(nullptr, KErrorGetLast());
  }
}

using KTestError::IsNull;
using KTestError::WrongType;

}  // namespace FlatTest
