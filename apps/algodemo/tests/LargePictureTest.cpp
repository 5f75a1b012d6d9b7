// Pictures too large for the engine's work: refused by name and size before any work
// starts, with the picture's memory given back, also under an address-space limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "MainWindowFixture.h"
#include "OBView.h"
#include "PictureLimit.h"
#include "TourDriving.h"

namespace {

using AlgoTest::MainWindowTest;
using Frm = OBSampleFrm;

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void WriteChunk(std::FILE* file, const char* type, const std::string& data) {
  std::string chunk;
  PutBigEndian(chunk, static_cast<uint32_t>(data.size()));
  chunk += type;
  chunk += data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
  PutBigEndian(chunk, static_cast<uint32_t>(crc));
  std::fwrite(chunk.data(), 1, chunk.size(), file);
}

// A valid 8-bit greyscale PNG, white, compressed row by row through zlib: a 20000 x 20000
// one is about a megabyte on disk and 400 MB once decoded.
void WriteWhitePng(const std::string& path, uint32_t width, uint32_t height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
  std::string header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, greyscale, deflate, no filter, no interlace
  WriteChunk(file, "IHDR", header);
  z_stream zs{};
  ASSERT_EQ(deflateInit(&zs, Z_BEST_SPEED), Z_OK);
  std::vector<unsigned char> row(width + 1, 0xff);
  row[0] = 0;  // filter type None
  std::vector<unsigned char> out(1 << 20);
  std::string compressed;
  for (uint32_t y = 0; y < height; ++y) {
    zs.next_in = row.data();
    zs.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, flush);
      compressed.append(reinterpret_cast<char*>(out.data()), out.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && zs.avail_in > 0));
  }
  deflateEnd(&zs);
  WriteChunk(file, "IDAT", compressed);
  WriteChunk(file, "IEND", "");
  std::fclose(file);
}

// A memory figure of /proc/self/status ("VmRSS:", "VmHWM:"), in MB.
long StatusMegabytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size())) / 1024;
  return -1;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Lowers the soft address-space limit to what is in use now plus `roomMb` for its life.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(uint64_t roomMb) {
    getrlimit(RLIMIT_AS, &saved_);
    if (roomMb == 0) return;
    rlimit lowered = saved_;
    lowered.rlim_cur = AddressSpaceInUse() + (roomMb << 20);
    active_ = setrlimit(RLIMIT_AS, &lowered) == 0;
    EXPECT_TRUE(active_);
  }
  ~AddressSpaceLimit() {
    if (active_) setrlimit(RLIMIT_AS, &saved_);
  }

 private:
  rlimit saved_{};
  bool active_ = false;
};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory takes terabytes of address space: no limit can be set.
const bool kAddressSpaceCanBeLimited = false;
#else
const bool kAddressSpaceCanBeLimited = true;
#endif

TEST_F(MainWindowTest, APictureTooLargeForTheWorkIsRefusedByNameAndSize) {
  const struct {
    const char* what;
    uint32_t side;
    uint64_t roomMb;  // 0: no address-space limit
    bool refused;
  } cases[] = {
      {"20000 x 20000", 20000, 0, true},
      {"20000 x 20000 under an address-space limit", 20000, 1200, true},
      {"4000 x 4000", 4000, 0, false},
      {"4000 x 4000 where the limit leaves less room than its work needs", 4000, 600, true},
  };
  EXPECT_LT(static_cast<uint64_t>(4000) * 4000, PictureLimit::kLargestWorkPixels);
  EXPECT_GT(static_cast<uint64_t>(20000) * 20000, PictureLimit::kLargestWorkPixels);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.roomMb && !kAddressSpaceCanBeLimited) continue;
    Frm* frame = Open();
    wxArrayString pictures = WritePictures(1);
    const std::string big = DataFile("big" + std::to_string(c.side) + ".png");
    WriteWhitePng(big, c.side, c.side);
    pictures.Add(wxString::FromUTF8(big.c_str()));
    EnterMode(Frm::PENDING_RECOGNIZE, pictures);
    ASSERT_NE(frame->GetView()->GetBitmap(), nullptr);

    std::vector<wxString> texts;
    Tour::DialogAnswerer answer([&](wxDialog* dialog) {
      texts.push_back(Tour::DialogText(dialog));
      KGuiTest::PumpEvents(200);
      if (c.side == 20000 && c.roomMb) KGuiTest::SaveScreenshot("algodemo-picture-too-large");
      dialog->EndModal(wxID_OK);
    });
    // The peak from here on, against the memory in use here.
    ResetPeakResident();
    const long before = StatusMegabytes("VmRSS:");
    {
      AddressSpaceLimit limit(c.roomMb);
      frame->GoTo(1);
    }
    const long grown = StatusMegabytes("VmHWM:") - before;
    const long kept = StatusMegabytes("VmRSS:") - before;
    EXPECT_EQ(frame->GetCurrentIndex(), 1);
    if (c.refused) {
      ASSERT_EQ(texts.size(), 1u);
      const wxString size = wxString::Format("%u x %u", c.side, c.side);
      EXPECT_NE(texts[0].Find(pictures[1]), wxNOT_FOUND) << texts[0];
      EXPECT_NE(texts[0].Find(size), wxNOT_FOUND) << texts[0];
      EXPECT_EQ(frame->GetView()->GetBitmap(), nullptr);
      EXPECT_EQ(frame->GetView()->GetTask(), nullptr);
      EXPECT_EQ(Status(0), "Picture too large.");
      // Decoding the picture is all it cost (400 MB for the big one), and it went back.
      EXPECT_LT(grown, static_cast<long>(c.side) * c.side / (1 << 20) + 200);
      EXPECT_LT(kept, 100);
      std::printf("%s: peak %ld MB above the start, %ld MB kept\n", c.what, grown, kept);
    } else {
      EXPECT_TRUE(texts.empty()) << texts.front();
      EXPECT_NE(frame->GetView()->GetBitmap(), nullptr);
    }
    // The walk goes on with the pictures that fit.
    frame->GoTo(0);
    EXPECT_NE(frame->GetView()->GetBitmap(), nullptr);
    EXPECT_EQ(frame->GetView()->GetTask(), frame->GetTask());
    Discard();
  }
}

}  // namespace
