// Prints the file-dialog filter of every readable image format through the installed
// wxWidgets layer: the layer's target must bring wxWidgets, the engine, video and
// devices with it. Needs no display.
#include <cstdio>

#include "KCore.h"
#include "wxKImageFormat.h"

int main() {
  KCoreInitialize();
  const wxString filters = Kestrel::Images::wxKImageFormat::GetReadFileFilters();
  std::printf("%s\n", static_cast<const char*>(filters.utf8_str()));
  KCoreUninitialize();
  return 0;
}
