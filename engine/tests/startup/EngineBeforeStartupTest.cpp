// A program that never called KCoreInitialize, as the README allows: this runner's main
// is GoogleTest's own, which starts nothing, and every test runs in a fresh process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Handle.h"
#include "KCore.h"
#include "KImage.h"
#include "OBEngine.h"
#include "OBLrn.h"
#include "OBRec.h"
#include "OBShapeFlat.h"

namespace {

using KTest::Handle;

// Without the core's start there is no last-error record: a refused call leaves none.
void ExpectCoreNotStarted() {
  EXPECT_EQ(K_E_ARGUMENT_NULL, OBEngineCreate(nullptr));
  EXPECT_EQ(nullptr, KErrorGetLast()) << "the core was started before the test";
}

// Seeded boxes of many grey levels: plenty of keypoints without a data file.
Handle TexturedPicture(uint32_t width, uint32_t height) {
  HKImage image = nullptr;
  EXPECT_EQ(0, KImageCreate(kpfGrayscale, width, height, 0, 0.0f, 0.0f, &image));
  if (!image) return Handle();
  const KImage* record = reinterpret_cast<const KImage*>(image);
  uint8_t* pixels = static_cast<uint8_t*>(record->Planes[0]);
  uint32_t state = 7;
  auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  for (uint32_t y = 0; y < height; ++y) std::memset(pixels + y * record->Stride, 120, width);
  for (uint32_t i = 0; i < width * height / 200; ++i) {
    const uint32_t left = next(width), top = next(height), w = 4 + next(26), h = 4 + next(26);
    const uint8_t level = static_cast<uint8_t>(next(256));
    for (uint32_t y = top; y < top + h && y < height; ++y)
      for (uint32_t x = left; x < left + w && x < width; ++x) pixels[y * record->Stride + x] = level;
  }
  return Handle(image);
}

TEST(BeforeStartup, ProcessorIsReadOnFirstUseFromSeveralThreads) {
  ExpectCoreNotStarted();
  // The first queries of the process, from eight threads at once.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<int> sse2(8, -1), vendorLength(8, -1);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < 8) std::this_thread::yield();
      sse2[t] = KProcessorInfoIsSse2Supported();
      vendorLength[t] = KProcessorInfoGetVendorNameA(nullptr);
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(1, sse2[t]) << "every x86_64 processor has SSE2";
    EXPECT_EQ(12, vendorLength[t]);
  }
  KProcessorVendor vendor = kpvUnknown;
  ASSERT_EQ(0, KProcessorInfoGetVendor(&vendor));
  char name[13] = {};
  ASSERT_EQ(12, KProcessorInfoGetVendorNameA(name));
  EXPECT_EQ(vendor != kpvUnknown, std::strcmp(name, "AuthenticAMD") == 0 || std::strcmp(name, "GenuineIntel") == 0);
}

TEST(BeforeStartup, EngineLearnsAndRecognises) {
  ExpectCoreNotStarted();
  HKObject engineHandle = nullptr;
  ASSERT_EQ(0, OBEngineCreate(&engineHandle));
  HKObject modelHandle = nullptr;
  ASSERT_EQ(0, OBEngineCreateModel(engineHandle, &modelHandle));
  // The engine gives its models back when it goes: the model is released after it.
  Handle model(modelHandle), engine(engineHandle);
  Handle picture = TexturedPicture(320, 240);
  ASSERT_TRUE(picture);

  HKObject outlineHandle = nullptr;
  ASSERT_EQ(0, OBShapeCreate(&outlineHandle));
  Handle outline(outlineHandle);
  const KPointD corners[] = {{0, 0}, {319, 0}, {319, 239}, {0, 239}};
  for (const KPointD& p : corners) ASSERT_EQ(0, OBShapeAddPoint(outlineHandle, &p));
  uint32_t refId = 0;
  OBUpdateStatus status = 0;
  ASSERT_EQ(0, OBLrnUpdateModelEx(engineHandle, modelHandle, picture.get(), 1, nullptr, &outlineHandle, &refId,
                                  &status));
  ASSERT_EQ(0, OBEngineAddModel(engineHandle, modelHandle, 1));

  KBool recognised = K_FALSE;
  ASSERT_EQ(0, OBRecRecognize(engineHandle, picture.get(), &recognised));
  EXPECT_TRUE(recognised);
  int32_t count = 0;
  ASSERT_EQ(0, OBRecGetRecognitionDetailsCount(engineHandle, &count));
  EXPECT_GE(count, 1);
  EXPECT_EQ(nullptr, KErrorGetLast());
}

}  // namespace
