#include "DriverErrorText.h"

#include <map>
#include <mutex>

#include "KFlat.h"

namespace Kestrel {
namespace Devices {

namespace {

// Written only while drivers load and unload; read by entries that may run on capture
// threads, hence the lock.
std::mutex g_lock;
std::map<const Camera*, CameraDriverGetErrorTextProc> g_sources;

const Camera* CameraAt(const KList* pDevices, int32_t index) {
  return static_cast<const Camera*>(pDevices->Items[index]);
}

}  // namespace

void RememberErrorTextSource(const KList* pDevices, int32_t first, CameraDriverGetErrorTextProc getText) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (int32_t i = first < 0 ? 0 : first; i < pDevices->Count; i++)
    if (getText) g_sources[CameraAt(pDevices, i)] = getText;
}

void ForgetErrorTextSources(const KList* pDevices, int32_t first) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (int32_t i = first < 0 ? 0 : first; i < pDevices->Count; i++) g_sources.erase(CameraAt(pDevices, i));
}

KResult FailFromDriver(const Camera* camera, int result) {
  CameraDriverGetErrorTextProc getText = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_sources.find(camera);
    if (found != g_sources.end()) getText = found->second;
  }
  // Asked at once, on the thread the entry ran on, before anything else calls the driver.
  const KChar* text = getText ? getText(result) : nullptr;
  return Flat::Fail(result, text && *text ? text : nullptr);
}

}  // namespace Devices
}  // namespace Kestrel
