// Writes short videos and reads them back through the public interface, for
// valgrind's memory check, which sees what the sanitizers cannot: FFmpeg's own
// code. Every frame's pixels lie in a heap block of exactly their size, as a
// driver's buffer may, so a read past the last pixel is a read past the block.
// Exits 0 when every call did what was asked, 1 otherwise (valgrind's own
// error exit code says whether the memory was used rightly).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "KCore.h"
#include "KVideoReader.h"
#include "KVideoWriter.h"

namespace {

const int kWidth = 64, kHeight = 48, kFrames = 6;

bool Check(KResult result, const char* call) {
  if (result >= 0) return true;
  fprintf(stderr, "%s failed (%d)\n", call, (int)result);
  return false;
}

bool WriteVideo(const std::string& path) {
  HKVideoWriter writer = nullptr;
  if (!Check(KVideoWriterCreateA(path.c_str(), kWidth, kHeight, 25, nullptr, &writer), "KVideoWriterCreateA"))
    return false;
  bool ok = true;
  for (int i = 0; ok && i < kFrames; ++i) {
    std::vector<uint8_t> pixels(3 * (size_t)kWidth * kHeight);
    for (size_t b = 0; b < pixels.size(); ++b) pixels[b] = (uint8_t)(b * 7 + (size_t)i * 31);
    HKImage frame = nullptr;
    ok = Check(KImageCreateWrapper(kpfRgb, kWidth, kHeight, 3 * kWidth, 0, 0, pixels.data(), K_FALSE, &frame),
               "KImageCreateWrapper") &&
         Check(KVideoWriterWriteFrame(writer, frame), "KVideoWriterWriteFrame");
    KObjectFree(frame);
  }
  ok = ok && Check(KVideoWriterFinish(writer), "KVideoWriterFinish");
  KObjectFree(writer);
  return ok;
}

// Every frame in order, then one by its index: both of the reader's conversions.
bool ReadVideo(const std::string& path) {
  HKVideoReader reader = nullptr;
  if (!Check(KVideoReaderCreateA(path.c_str(), &reader), "KVideoReaderCreateA")) return false;
  int32_t count = 0;
  bool ok = Check(KVideoReaderGetFrameCount(reader, &count), "KVideoReaderGetFrameCount");
  if (ok && count != kFrames) fprintf(stderr, "%s: %d frames read back of %d\n", path.c_str(), (int)count, kFrames);
  ok = ok && count == kFrames;
  for (int i = 0; ok && i < count; ++i) {
    HKImage frame = nullptr;
    ok = Check(KVideoReaderReadFrame(reader, &frame), "KVideoReaderReadFrame");
    KObjectFree(frame);
  }
  HKImage frame = nullptr;
  ok = ok && Check(KVideoReaderGetFrame(reader, kFrames / 2, &frame), "KVideoReaderGetFrame");
  KObjectFree(frame);
  KObjectFree(reader);
  return ok;
}

}  // namespace

int main() {
  KCoreInitialize();
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrel-memcheck-XXXXXX";
  if (!mkdtemp(&folder[0])) {
    perror("mkdtemp");
    return 1;
  }
  bool ok = true;
  for (const char* name : {"/video.avi", "/video.mp4"}) {
    const std::string path = folder + name;
    ok = WriteVideo(path) && ReadVideo(path) && ok;
    unlink(path.c_str());
  }
  rmdir(folder.c_str());
  KCoreUninitialize();
  return ok ? 0 : 1;
}
