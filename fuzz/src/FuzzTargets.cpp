/*
 * Joins the reader and blob targets into one list, built on first use and kept from then on, so
 * pointers from Find stay valid; InitializeOnce starts the core a single time.
 */
#include "FuzzTargets.h"

#include "KCore.h"

namespace FuzzTargets {

const std::vector<Target>& All() {
  static const std::vector<Target> all = [] {
    std::vector<Target> targets = ReaderTargets();
    for (const Target& t : BlobTargets()) targets.push_back(t);
    return targets;
  }();
  return all;
}

const Target* Find(const std::string& name) {
  for (const Target& t : All())
    if (name == t.name) return &t;
  return nullptr;
}

void InitializeOnce() {
  static const bool initialized = [] {
    KCoreInitialize();
    return true;
  }();
  (void)initialized;
}

}  // namespace FuzzTargets
