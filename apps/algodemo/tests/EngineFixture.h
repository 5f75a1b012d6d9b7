// A real engine in g_engine for the tests that read or write its parameters or models,
// in a fresh data directory; released again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "AppEngine.h"
#include "DataDirectoryFixture.h"
#include "OBEngine.h"

namespace AlgoTest {

class EngineTest : public DataDirectoryTest {
 protected:
  void SetUp() override {
    DataDirectoryTest::SetUp();
    HKObject handle = nullptr;
    ASSERT_GE(OBEngineCreate(&handle), 0);
    g_engine = std::make_unique<Kestrel::Orbiscan::wxOBEngine>(handle, true);
  }
  void TearDown() override {
    g_engine.reset();
    DataDirectoryTest::TearDown();
  }
};

}  // namespace AlgoTest
