// A program may name its own globals as the library's internal switches are
// named: this runner does, so it would not even link if the library defined them
// as plain global symbols ("multiple definition").
#include <gtest/gtest.h>

#include "Clips.h"
#include "Fas.h"
#include "FasLog.h"
#include "KVideoReader.h"

int SHOW_ERROR_MESSAGES = 1;
int SHOW_WARNING_MESSAGES = 1;
int fas_rgb_fill = 7;

namespace {

TEST(UserGlobals, OfTheLibrarysNamesStayTheProgramsOwn) {
  fas_startup(0);
  EXPECT_EQ(Kestrel::Video::SHOW_ERROR_MESSAGES.load(), 0);
  EXPECT_EQ(::SHOW_ERROR_MESSAGES, 1);
  EXPECT_EQ(::SHOW_WARNING_MESSAGES, 1);
  EXPECT_EQ(Kestrel::Video::fas_rgb_fill, -1);
  // The library's messages follow its own switches, whatever the program's say.
  testing::internal::CaptureStderr();
  fas_advance(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  HKVideoReader reader = nullptr;
  ASSERT_EQ(KVideoReaderCreateA(Clips::Path(Clips::Find("mjpeg_avi")).c_str(), &reader), K_OK);
  KObjectFree(reader);
  EXPECT_EQ(::fas_rgb_fill, 7);
}

}  // namespace
