/*
 * Checks the video reader and writer wrappers against ffmpeg and ffprobe, which serve as an
 * independent judge of how many frames a file holds. The reader test generates a clip and compares
 * counts, and the writer test produces a file and has it counted by ffprobe before reading it
 * back. Both are skipped when the tools are not installed. Wrappers are held by unique_ptr where
 * the moment of their deletion is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "KCore.h"
#include "KImages.h"
#include "TestData.h"
#include "WxCaught.h"
#include "wxKVideo.h"

using namespace Kestrel;
using namespace Kestrel::Video;
using KGuiTest::CatchWx;
using KGuiTest::ClassName;

namespace {

// Returns what the command printed on standard output, or an empty string if it could not be
// started. The exit status is dropped, so callers have to judge by the text. Lines longer than the
// buffer arrive in pieces and are joined unchanged.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// The decoder's own frame count of a file's first video stream; -1 when it cannot tell.
int ProbedFrameCount(const std::string& path) {
  // With -count_frames the stream is decoded to count it, not just looked up in the header. Error
  // text is discarded, so a failed probe leaves the output empty and gives -1.
  std::string out = Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                        "-of csv=p=0 '" + path + "' 2>/dev/null");
  // atoi stops at the first character that is not a digit, so the trailing newline does no harm.
  return out.empty() ? -1 : std::atoi(out.c_str());
}

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

TEST(WxVideoReader, FrameCountMatchesTheDecoderAndFramesAreClaimedRgbImages) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  std::string made = KTest::TempDir() + "/made.avi";
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=48x32:rate=10 -frames:v 17 -c:v mpeg4 -y '" +
                         made + "'").c_str()),
            0);
  std::vector<std::string> files = {made};
  // The sample clip is optional and joins the list only if a path comes back.
  std::string tree = KTest::DataFile("tree.avi");
  if (!tree.empty()) files.push_back(tree);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    auto reader = std::make_unique<wxKVideoReader>(path);
    EXPECT_TRUE(reader->IsClaimed());
    int32_t count = reader->GetFrameCount();
    EXPECT_EQ(count, ProbedFrameCount(path));
    // Frame indices start at 0: for the 17 generated frames the last one is 16, and 17 must be
    // refused below.
    std::unique_ptr<Images::wxKImage> last(reader->GetFrame(count - 1));
    EXPECT_EQ(ClassName(last.get()), "wxKRgbImage");
    EXPECT_TRUE(last->IsClaimed());
    EXPECT_TRUE(CatchWx([&] { reader->GetFrame(count); }));
    // Deleting the reader releases it; the frame is the caller's and outlives it.
    reader.reset();
    EXPECT_GT(last->GetWidth(), 0u);
  }
}

TEST(WxVideoReader, AMissingFileIsRefused) {
  // The exception comes out of the constructor, so no reader ever exists here.
  KGuiTest::WxCaught e = CatchWx([] { wxKVideoReader reader(KTest::TempDir() + "/none.avi"); });
  ASSERT_TRUE(e);
  EXPECT_LT(e->GetCode(), 0);
}

TEST(WxVideoWriter, TheFileIsCompleteOnceTheWrapperIsDeleted) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  std::string path = KTest::TempDir() + "/written.avi";
  auto writer = std::make_unique<wxKVideoWriter>(path, 64, 48, 12.0);
  EXPECT_TRUE(writer->IsClaimed());
  HKObject hFrame = nullptr;
  ASSERT_EQ(KImageCreate(kpfRgb, 64, 48, 0, 72, 72, &hFrame), 0);
  std::unique_ptr<Images::wxKImage> frame(Images::wxKImage::FromHandle(hFrame, true));
  for (int i = 0; i < 9; ++i) writer->WriteFrame(*frame);
  // A frame of another size is refused, and the file keeps the frames written so far.
  HKObject hSmall = nullptr;
  ASSERT_EQ(KImageCreate(kpfRgb, 32, 24, 0, 72, 72, &hSmall), 0);
  std::unique_ptr<Images::wxKImage> small(Images::wxKImage::FromHandle(hSmall, true));
  EXPECT_TRUE(CatchWx([&] { writer->WriteFrame(*small); }));
  // The writer has to be gone before the file is probed, because its deletion is what completes
  // the file.
  writer.reset();
  // Nine frames were accepted and the small one was refused, so a count of 10 would mean that the
  // refused frame was written after all.
  EXPECT_EQ(ProbedFrameCount(path), 9);
  wxKVideoReader reader(path);
  EXPECT_EQ(reader.GetFrameCount(), 9);
}

}  // namespace
