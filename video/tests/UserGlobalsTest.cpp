// A program may name its own globals and functions as the library's internal
// ones are named: this runner does, so it would not even link if the library
// defined them as plain global symbols ("multiple definition").
#include <gtest/gtest.h>

#include <string>

#include "Clips.h"
#include "Fas.h"
#include "FasLog.h"
#include "KVideoReader.h"

extern "C" {
#include <libavutil/rational.h>
}

int SHOW_ERROR_MESSAGES = 1;
int SHOW_WARNING_MESSAGES = 1;
int fas_rgb_fill = 7;

// One of the program's own for every family of the library's internal functions,
// each with the signature the library's once had.
std::string program_calls;
struct FasContext {
  int frame;
};
struct FasSeekTable {
  int entries;
};
struct VideoCapturer {
  int frames;
};
struct WriterBackend {
  int frames;
};
void fas_error(const char* message) { program_calls += std::string("fas_error ") + message + ";"; }
void fas_startup(int flag) { program_calls += "fas_startup " + std::to_string(flag) + ";"; }
int fas_get_frame_index(const FasContext* context) { return context->frame; }
void seek_table_release(FasSeekTable* table) { table->entries = 0; }
void capturer_free(VideoCapturer* capturer) { capturer->frames = 0; }
void writer_backend_close(WriterBackend* backend) { backend->frames = 0; }
char* file_only_url(const char* name) { return const_cast<char*>(name); }
int file_only_regular(const char*) { return 0; }
int orientation_of_matrix(const int32_t*) { return 5; }
bool writer_time_base(double, AVRational* time_base) {
  *time_base = AVRational{1, 1};
  return true;
}

namespace {

TEST(UserGlobals, OfTheLibrarysNamesStayTheProgramsOwn) {
  Kestrel::Video::fas_startup(0);
  EXPECT_EQ(Kestrel::Video::SHOW_ERROR_MESSAGES.load(), 0);
  EXPECT_EQ(::SHOW_ERROR_MESSAGES, 1);
  EXPECT_EQ(::SHOW_WARNING_MESSAGES, 1);
  EXPECT_EQ(Kestrel::Video::fas_rgb_fill, -1);
  // The library's messages follow its own switches, whatever the program's say.
  testing::internal::CaptureStderr();
  Kestrel::Video::fas_advance(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A reader opened, read, refused and freed calls none of the program's functions.
  HKVideoReader reader = nullptr;
  ASSERT_EQ(KVideoReaderCreateA(Clips::Path(Clips::Find("mjpeg_avi")).c_str(), &reader), K_OK);
  HKImage frame = nullptr;
  ASSERT_EQ(KVideoReaderGetFrame(reader, 3, &frame), K_OK);
  KObjectFree(frame);
  EXPECT_EQ(KVideoReaderCreateA("/nonexistent/clip.avi", &frame), K_E_FAILED);
  KObjectFree(reader);
  EXPECT_EQ(::fas_rgb_fill, 7);
  EXPECT_EQ(program_calls, "");

  // And the program's own are still there to call.
  fas_error("mine");
  fas_startup(3);
  EXPECT_EQ(program_calls, "fas_error mine;fas_startup 3;");
  FasContext context{4};
  EXPECT_EQ(fas_get_frame_index(&context), 4);
  EXPECT_EQ(orientation_of_matrix(nullptr), 5);
}

}  // namespace
