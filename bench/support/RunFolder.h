// The temporary folder of one benchmark run: two runs at the same time never share
// a file, so neither reads what the other is still writing.
#pragma once

#include <string>

namespace Kestrel::Bench {

// A fresh folder of this run in the system's temporary folder, made on first use and
// removed with everything in it when the program ends. A run that cannot make it
// stops with the reason: its files would otherwise land in the root folder.
const std::string& RunFolder();

}  // namespace Kestrel::Bench
