// An earlier recording that a new one is to replace, as rec.avi, another user's file of
// mode 666, where the new file may not be able to take its place: in a sticky folder,
// on a full disk, bound read-only over itself (made for real, FileConditions.h), or in
// a plain folder, where nothing stands in the way.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FileConditions.h"
#include "VideoProbe.h"

namespace AlgoTest {

// An MPEG-4 AVI video of `frames` frames made by FFmpeg at `path` (75 frames: 87 KB).
inline void MakeEarlierVideo(const std::string& path, int frames) {
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=30 -frames:v " +
                           std::to_string(frames) + " -c:v mpeg4 '" + path + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_EQ(ProbeVideo(path).frames, frames);
}

enum class EarlierPlace { kPlainFolder, kStickyFolder, kFullDisk, kBoundReadOnly };

class EarlierRecording {
 public:
  // `bytes` as rec.avi in `folder` (made when missing), or in a sticky folder of its
  // own; the full disk, mounted on `folder`, leaves `freePages` pages beside it.
  EarlierRecording(EarlierPlace place, const std::string& folder, const std::string& bytes, int freePages = 0)
      : folder_(place == EarlierPlace::kStickyFolder ? sticky_.Path() : folder) {
    if (folder_.empty()) {
      unavailable_ = "no sticky folder could be made";
      return;
    }
    if (place == EarlierPlace::kFullDisk) {
      disk_ = std::make_unique<KTest::SmallDisk>(folder_, (bytes.size() / 4096 + 1 + freePages) * 4096);
      if (!disk_->Mounted()) unavailable_ = std::string("no tmpfs can be mounted here: ") + strerror(errno);
    }
    std::filesystem::create_directories(folder_);
    path_ = folder_ + "/rec.avi";
    std::ofstream(path_, std::ios::binary) << bytes;
    EXPECT_EQ(chmod(path_.c_str(), 0666), 0);
    EXPECT_EQ(chown(path_.c_str(), KTest::kFileOwnerUid, KTest::kFileOwnerUid), 0);
    if (place == EarlierPlace::kBoundReadOnly) {
      binding_ = std::make_unique<KTest::ReadOnlyBinding>(path_);
      if (!binding_->Bound()) unavailable_ = std::string("no file can be bound here: ") + strerror(errno);
    }
  }

  // Why the place cannot be made here; empty when it was.
  const std::string& Unavailable() const { return unavailable_; }
  const std::string& Path() const { return path_; }
  // What the file holds now.
  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in its folder: a new file must never stay beside it.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
    return names;
  }

 private:
  // Given up in the reverse order: the binding and the disk before their folders go.
  KTest::PublicFolder sticky_{01777};
  std::string folder_, path_, unavailable_;
  std::unique_ptr<KTest::SmallDisk> disk_;
  std::unique_ptr<KTest::ReadOnlyBinding> binding_;
};

}  // namespace AlgoTest
