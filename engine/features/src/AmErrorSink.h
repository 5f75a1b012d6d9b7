// Where the associative memory reports its refusals. The memory's operations were
// written against a library whose error call only recorded a status when asked to;
// OpenCV 4's error call always throws, so the memory reports to this sink instead.
// The sink keeps the last report of each thread and never throws or allocates: the
// function names, messages and file names it holds are the callers' literals.
#pragma once

#include <cstdint>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Status values, the ones the old library used for these cases.
constexpr int32_t kAmStatusOk = 0;
constexpr int32_t kAmStatusInnerFailed = -1;   // a library call inside the operation failed
constexpr int32_t kAmStatusBadArgument = -10;  // e.g. a rectangle outside the image
constexpr int32_t kAmStatusBadPointer = -27;   // a NULL argument or a memory not set up
constexpr int32_t kAmStatusBadSize = -209;     // two images of different sizes
constexpr int32_t kAmStatusBadFormat = -210;   // an image of the wrong pixel type

struct AmErrorRecord {
  int32_t status = kAmStatusOk;
  const char* function = "";
  const char* message = "";
  const char* file = "";
  int32_t line = 0;
};

class AmErrorSink {
 public:
  // Records a report as the calling thread's last one.
  static void Report(int32_t status, const char* function, const char* message, const char* file,
                     int32_t line) noexcept;
  // The calling thread's last report; status 0 when none since the last Reset.
  static const AmErrorRecord& Last() noexcept;
  static int32_t GetStatus() noexcept { return Last().status; }
  // Forgets the calling thread's last report (status 0).
  static void Reset() noexcept;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
