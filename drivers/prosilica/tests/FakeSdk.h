// The fake SDK as the tests drive it: loaded from its build directory (the same file
// the driver opens, so both share one copy), with its controls bound.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "FakePvApi.h"

namespace ProsilicaTest {

// Gives a test direct control of the fake SDK: the constructor opens the library, looks up its
// control functions by name and resets it. A test then adds cameras, sets attributes or injects
// failures through the pointers, while the driver works on the same state. The pointers are usable
// only while this object lives, since the destructor gives up its hold on the library.
struct FakeSdk {
  explicit FakeSdk(const std::string& path = std::string(KESTREL_FAKE_PVAPI_DIR) + "/libPvAPI.so") {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A constructor cannot use ASSERT, which returns a value expression, hence EXPECT and a plain
    // return.
    EXPECT_NE(handle, nullptr) << dlerror();
    if (!handle) return;
    Bind(Reset, "FakePvReset");
    Bind(AddCamera, "FakePvAddCamera");
    Bind(SetUint32, "FakePvSetUint32");
    Bind(SetFloat32, "FakePvSetFloat32");
    Bind(SetEnum, "FakePvSetEnum");
    Bind(SetRange, "FakePvSetRange");
    Bind(Enum, "FakePvEnum");
    Bind(Uint32, "FakePvUint32");
    Bind(Fail, "FakePvFail");
    Bind(WaitOutcome, "FakePvWaitOutcome");
    Bind(Log, "FakePvLog");
    Bind(Queued, "FakePvQueued");
    Reset();
  }
  ~FakeSdk() {
    if (handle) dlclose(handle);
  }
  template <typename Proc>
  void Bind(Proc& proc, const char* name) {
    proc = reinterpret_cast<Proc>(dlsym(handle, name));
    // Leaves only Bind; the constructor goes on to the next name.
    ASSERT_NE(proc, nullptr) << name;
  }

  void* handle = nullptr;
  FakePvResetProc Reset = nullptr;
  FakePvAddCameraProc AddCamera = nullptr;
  FakePvSetUint32Proc SetUint32 = nullptr;
  FakePvSetFloat32Proc SetFloat32 = nullptr;
  FakePvSetEnumProc SetEnum = nullptr;
  FakePvSetRangeProc SetRange = nullptr;
  FakePvEnumProc Enum = nullptr;
  FakePvUint32Proc Uint32 = nullptr;
  FakePvFailProc Fail = nullptr;
  FakePvWaitOutcomeProc WaitOutcome = nullptr;
  FakePvLogProc Log = nullptr;
  FakePvQueuedProc Queued = nullptr;
};

}  // namespace ProsilicaTest
