// Names reach FFmpeg as local files only: no protocol prefix is obeyed, and no
// file can make the reader open other files or the network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Clips.h"
#include "Fas.h"
#include "TestData.h"

using namespace Kestrel::Video;

namespace {

namespace fs = std::filesystem;

FasResult OpenAndClose(const std::string& name) {
  FasContext* context = nullptr;
  FasResult r = fas_open_file(&context, name.c_str());
  if (context) fas_close_video(context);
  return r;
}

// Runs inside a fresh folder holding a copy of a clip, then returns.
class InFolder : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = KTest::TempDir();
    fs::copy_file(Clips::Path(Clips::Find("mjpeg_avi")), dir_ + "/clip.avi");
    fs::current_path(dir_);
  }
  void TearDown() override { fs::current_path(old_); }
  fs::path old_;
  std::string dir_;
};

TEST_F(InFolder, ProtocolPrefixesAreNeverObeyed) {
  ASSERT_EQ(OpenAndClose("clip.avi"), fas_success);
  const char* names[] = {
      "concat:clip.avi|clip.avi", "subfile,,start,0,end,0,,:clip.avi", "cache:clip.avi", "crypto:clip.avi",
      "http://127.0.0.1:9/clip.avi", "tcp://127.0.0.1:9", "pipe:0", "data:video/avi;base64,AAAA",
  };
  for (const char* name : names) EXPECT_EQ(OpenAndClose(name), fas_unsupported_format) << name;
}

TEST_F(InFolder, APrefixIsPartOfAPlainFileName) {
  fs::copy_file("clip.avi", "concat:clip.avi|clip.avi");
  FasContext* context = nullptr;
  ASSERT_EQ(fas_open_file(&context, "concat:clip.avi|clip.avi"), fas_success);
  EXPECT_EQ(fas_count_frames(context), Clips::Find("mjpeg_avi").frames);  // one copy, not two
  fas_close_video(context);
}

// Files whose formats name other files: a concat script, a playlist, a sequence.
TEST_F(InFolder, FilesCannotOpenOtherFiles) {
  std::ofstream("list.ffconcat") << "ffconcat version 1.0\nfile 'clip.avi'\n";
  std::ofstream("list.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.2,\nclip.avi\n#EXT-X-ENDLIST\n";
  fs::copy_file("clip.avi", "seq001.avi");
  for (const char* name : {"list.ffconcat", "list.m3u8", "seq%03d.avi"}) {
    FasContext* context = nullptr;
    FasResult r = fas_open_file(&context, name);
    EXPECT_NE(r, fas_success) << name;
    if (context) {
      EXPECT_FALSE(fas_has_frame(context)) << name;
      fas_close_video(context);
    }
  }
}

}  // namespace
