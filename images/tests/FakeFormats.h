// Two small format modules written for the tests: a single-image format and a
// multi-page format with a reading state, bound into the registry's descriptors the way
// real modules bind theirs.
//
// Single image: "KFI1", u32 width, u32 height, u32 pixel format (little-endian), then the
// rows, each of the format's minimum row length. A file holding a page count instead:
// "KFP1", u32 count, then that many single images.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KFlat.h"
#include "KImageFormat.h"
#include "KMemory.h"
#include "KStream.h"

namespace FakeFormats {

struct Calls {
  int lastIndex = -1;             // descriptor index of the last entry called
  std::wstring lastExtension;     // extension of the last write ("<null>" for none)
  int closeFileCalls = 0;
  int openStates = 0;             // reading states alive
};
inline Calls& Record() {
  static Calls calls;
  return calls;
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline KResult ReadExactly(HKStream s, void* buffer, uint32_t count) {
  uint32_t got = 0;
  K_TRY(KStreamRead(s, buffer, count, &got));
  if (got != count) return Kestrel::Flat::Fail(K_E_END_OF_STREAM);
  return K_OK;
}

inline KResult ReadU32(HKStream s, uint32_t* v) {
  uint8_t b[4];
  K_TRY(ReadExactly(s, b, 4));
  *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return K_OK;
}

inline KResult ReadOne(HKStream s, HKImage* phImage) {
  char magic[4];
  K_TRY(ReadExactly(s, magic, 4));
  if (memcmp(magic, "KFI1", 4) != 0) return Kestrel::Flat::Fail(K_E_FORMAT, L"not a fake image");
  uint32_t w, h, f;
  K_TRY(ReadU32(s, &w));
  K_TRY(ReadU32(s, &h));
  K_TRY(ReadU32(s, &f));
  HKImage image = nullptr;
  K_TRY(KImageCreate(f, w, h, 0, 0, 0, &image));
  const KImage* record = reinterpret_cast<const KImage*>(image);
  const uint32_t rowBytes = uint32_t((uint64_t(KPixelFormatGetBitsPerPixel(f)) * w + 7) / 8);
  for (uint32_t y = 0; y < h; ++y) {
    KResult r = ReadExactly(s, static_cast<uint8_t*>(record->Planes[0]) + size_t(y) * record->Stride, rowBytes);
    if (r < 0) {
      KObjectFree(image);
      return r;
    }
  }
  *phImage = image;
  return K_OK;
}

// Encodes an image the way the fake writer does (used to build fixtures).
inline std::vector<uint8_t> Encode(HKImage hImage) {
  const KImage* image = reinterpret_cast<const KImage*>(hImage);
  std::vector<uint8_t> out = {'K', 'F', 'I', '1'};
  PutU32(out, image->Width);
  PutU32(out, image->Height);
  PutU32(out, image->PixelFormat);
  const size_t rowBytes = (size_t(KPixelFormatGetBitsPerPixel(image->PixelFormat)) * image->Width + 7) / 8;
  for (uint32_t y = 0; y < image->Height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(image->Planes[0]) + size_t(y) * image->Stride;
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

inline std::vector<uint8_t> EncodePages(const std::vector<HKImage>& pages) {
  std::vector<uint8_t> out = {'K', 'F', 'P', '1'};
  PutU32(out, uint32_t(pages.size()));
  for (HKImage page : pages) {
    std::vector<uint8_t> one = Encode(page);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

template <int Index>
KResult ReadImage(HKStream hStream, void* /*pState*/, HKImage* phImage) {
  Record().lastIndex = Index;
  return Kestrel::Flat::Clear([&]() -> KResult { return ReadOne(hStream, phImage); });
}

template <int Index>
KResult CanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult) {
  Record().lastIndex = Index;
  Record().lastExtension = szExtension ? szExtension : L"<null>";
  KPixelFormat f = 0;
  K_TRY(KImageGetPixelFormat(hImage, &f));
  *pbResult = f == kpfGrayscale || f == kpfRgb;
  return K_OK;
}

// Width 13 stands for an image whose encoding fails half-way, after bytes were written.
template <int Index>
KResult WriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream) {
  Record().lastIndex = Index;
  Record().lastExtension = szExtension ? szExtension : L"<null>";
  return Kestrel::Flat::Clear([&]() -> KResult {
    std::vector<uint8_t> bytes = Encode(hImage);
    const bool fail = reinterpret_cast<const KImage*>(hImage)->Width == 13;
    K_TRY(KStreamWrite(hStream, bytes.data(), uint32_t(fail ? bytes.size() / 2 : bytes.size())));
    if (fail) return Kestrel::Flat::Fail(K_E_IO, L"fake encoder failed");
    return K_OK;
  });
}

struct PageState {
  uint32_t count;
  uint32_t next;
};

inline KResult OpenPages(HKStream hStream, void** ppState) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    char magic[4];
    K_TRY(ReadExactly(hStream, magic, 4));
    if (memcmp(magic, "KFP1", 4) != 0) return Kestrel::Flat::Fail(K_E_FORMAT, L"not a fake page file");
    uint32_t count = 0;
    K_TRY(ReadU32(hStream, &count));
    void* block = nullptr;
    K_TRY(KAlloc(sizeof(PageState), &block));
    *static_cast<PageState*>(block) = PageState{count, 0};
    ++Record().openStates;
    *ppState = block;
    return K_OK;
  });
}

inline void ClosePages(void* pState) {
  ++Record().closeFileCalls;
  --Record().openStates;
  KFree(pState);
}

inline KResult ReadPage(HKStream hStream, void* pState, HKImage* phImage) {
  Record().lastIndex = K_IMAGE_FORMAT_TIFF;
  return Kestrel::Flat::Clear([&]() -> KResult {
    PageState* state = static_cast<PageState*>(pState);
    if (state->next == state->count) {
      *phImage = nullptr;
      return K_OK;
    }
    K_TRY(ReadOne(hStream, phImage));
    ++state->next;
    return K_OK;
  });
}

template <int Index>
constexpr KImageFormatEntries SingleEntries() {
  return KImageFormatEntries{nullptr, nullptr, ReadImage<Index>, CanWriteImage<Index>, WriteImage<Index>, nullptr};
}

// The entries of all seven descriptors, kept so that a test can put them back.
using SavedEntries = KImageFormatEntries[K_IMAGE_FORMAT_COUNT];
inline void SaveEntries(SavedEntries& saved) {
  for (int i = 0; i < K_IMAGE_FORMAT_COUNT; ++i) {
    HKImageFormat h = nullptr;
    KImageFormatGetFormat(i, &h);
    const KImageFormat* f = reinterpret_cast<const KImageFormat*>(h);
    saved[i] = {f->OpenFile, f->CloseFile, f->ReadImage, f->CanWriteImage, f->WriteImage, f->WriteImages};
  }
}
inline void RestoreEntries(const SavedEntries& saved) {
  for (int i = 0; i < K_IMAGE_FORMAT_COUNT; ++i) KImageFormatBindEntries(i, &saved[i]);
}

// Binds the fakes into all seven descriptors (TIFF gets the read-only multi-page module)
// and puts back whatever was bound before.
class Bound : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveEntries(saved_);
    static const KImageFormatEntries kSingles[] = {SingleEntries<0>(), SingleEntries<1>(), SingleEntries<2>(),
                                                   SingleEntries<3>(), SingleEntries<4>(), SingleEntries<5>(),
                                                   SingleEntries<6>()};
    static const KImageFormatEntries kPages = {OpenPages, ClosePages, ReadPage, nullptr, nullptr, nullptr};
    for (int i = 0; i < K_IMAGE_FORMAT_COUNT; ++i)
      KImageFormatBindEntries(i, i == K_IMAGE_FORMAT_TIFF ? &kPages : &kSingles[i]);
    Record() = Calls();
  }
  void TearDown() override {
    RestoreEntries(saved_);
    EXPECT_EQ(Record().openStates, 0) << "a reading state was not closed";
  }
  static HKImageFormat Format(int index) {
    HKImageFormat h = nullptr;
    KImageFormatGetFormat(index, &h);
    return h;
  }

 private:
  SavedEntries saved_ = {};
};

}  // namespace FakeFormats
