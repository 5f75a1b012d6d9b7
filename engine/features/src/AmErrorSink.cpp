/*
 * Holds one record per thread, which Report overwrites and Reset puts back to its defaults.
 */
#include "AmErrorSink.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
thread_local AmErrorRecord lastReport;
}

void AmErrorSink::Report(int32_t status, const char* function, const char* message, const char* file,
                         int32_t line) noexcept {
  lastReport.status = status;
  // Null becomes an empty string. Only the pointers are stored, so the texts must outlive the
  // record.
  lastReport.function = function != nullptr ? function : "";
  lastReport.message = message != nullptr ? message : "";
  lastReport.file = file != nullptr ? file : "";
  lastReport.line = line;
}

const AmErrorRecord& AmErrorSink::Last() noexcept { return lastReport; }

void AmErrorSink::Reset() noexcept { lastReport = AmErrorRecord(); }

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
