// The largest picture the program hands to the engine's work. Learning and recognition
// build scale pyramids and descriptors over the whole picture, so the memory they need
// grows with its pixel count: a 20000 x 20000 picture took about 20 GB, some 50 bytes
// per pixel. A picture whose work would need more than the work's memory budget (or
// more than the process's address-space limit leaves room for) is refused before any
// of it starts.
#pragma once

#include <cstdint>

#include <wx/string.h>

namespace PictureLimit {

// What the engine's work needs per picture pixel (the measured 50 bytes, rounded up).
constexpr uint64_t kWorkBytesPerPixel = 64;
// The memory the work on one picture may take.
constexpr uint64_t kWorkMemoryBudget = 2ull << 30;
// The largest picture for the work, in pixels: 33554432 (e.g. 8192 x 4096).
constexpr uint64_t kLargestWorkPixels = kWorkMemoryBudget / kWorkBytesPerPixel;

// The largest picture in pixels that the work can take now: kLargestWorkPixels, or
// fewer when the address-space limit (RLIMIT_AS) leaves less room than the budget.
uint64_t LargestWorkPixels();

// "" when a width x height picture may be worked on; otherwise the message that refuses
// it, naming the picture `name` and its size.
wxString RefusalFor(const wxString& name, uint32_t width, uint32_t height);

}  // namespace PictureLimit
