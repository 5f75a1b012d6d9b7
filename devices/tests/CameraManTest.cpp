// The device manager against the test driver: reference counting, the driver lookup
// and its refusals, the release order, lookups and the library record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <set>

#include "DriverHost.h"
#include "DriverSandbox.h"
#include "KError.h"
#include "KString.h"
#include "../../core/tests/LastError.h"

using namespace DevicesTest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

class CameraManTest : public ::testing::Test {
 protected:
  // TearDown runs before the fixture's members are destroyed, so the manager is released while the
  // sandbox still exists, even when an assertion ended the test early.
  void TearDown() override { ReleaseManager(); }
  DriverSandbox sandbox_;
};

TEST_F(CameraManTest, InitialisesOnceAndReleasesOnTheMatchingUninitialize) {
  sandbox_.Configure("camera Alpha\nformat 640 480 30\n");
  sandbox_.Install("VcdA.so");
  ASSERT_EQ(CameraManInitialize(), K_OK);
  ASSERT_EQ(CameraManInitialize(), K_OK);
  EXPECT_THAT(ListedIds(), ElementsAre(L"[0] Alpha"));
  EXPECT_THAT(sandbox_.Log(), ElementsAre("VcdA: Initialize"));

  CameraManUninitialize();
  EXPECT_EQ(CameraCount(), 1) << "one reference is still held";
  CameraManUninitialize();
  int32_t count = 0;
  EXPECT_FAILS(CameraManGetCameraCount(&count), K_E_INVALID_OPERATION, L"CameraMan is not initialized", L"");
  CameraManUninitialize();  // one too many: nothing happens
  EXPECT_THAT(sandbox_.Log(),
              ElementsAre("VcdA: Initialize", "VcdA: Free [0] Alpha", "VcdA: Uninitialize", "VcdA: unloaded"));
}

TEST_F(CameraManTest, FreesEveryCameraBeforeAnyDriverIsUninitialised) {
  sandbox_.Configure("camera One\ncamera Two\n");
  sandbox_.Install("VcdA.so");
  sandbox_.Install("VcdB.so");
  ASSERT_EQ(CameraManInitialize(), K_OK);
  ASSERT_EQ(CameraCount(), 4);
  // Drops the two Initialize lines, so the log that follows holds the release alone: four Free
  // lines, then two lines for each driver, eight in all.
  sandbox_.ClearLog();
  CameraManUninitialize();
  std::vector<std::string> log = sandbox_.Log();
  ASSERT_EQ(log.size(), 8u);
  for (size_t i = 0; i < 4; i++) EXPECT_THAT(log[i], ::testing::HasSubstr(": Free ["));
  // Directory order decides which driver loads first, so the expected order is read from the first
  // Free line, whose first four characters are the driver name.
  std::string first = log[0].substr(0, 4), second = first == "VcdA" ? "VcdB" : "VcdA";
  EXPECT_THAT(std::vector<std::string>(log.begin() + 4, log.end()),
              ElementsAre(first + ": Uninitialize", first + ": unloaded", second + ": Uninitialize",
                          second + ": unloaded"));
}

TEST_F(CameraManTest, LeavesStoppingACapturingCameraToItsFreeEntry) {
  sandbox_.Configure("camera Cam\nentry StartCapturing 0\nentry StopCapturing 0\n");
  sandbox_.Install("VcdA.so");
  ASSERT_EQ(CameraManInitialize(), K_OK);
  HKObject hCamera = nullptr;
  ASSERT_EQ(CameraManGetCamera(0, &hCamera), K_OK);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  sandbox_.ClearLog();
  CameraManUninitialize();
  // The word capturing in the Free line shows that the manager had not stopped the camera
  // beforehand.
  EXPECT_THAT(sandbox_.Log(), ElementsAre("VcdA: Free [0] Cam capturing", "VcdA: Uninitialize", "VcdA: unloaded"));
}

TEST_F(CameraManTest, ADriverReleasesACameraItCouldNotSetUp) {
  // The second description is not valid text: that camera fails before its append,
  // and its Free entry, stored first, releases what the driver had given it.
  sandbox_.Configure("camera First\ncamera Bad\xff\ncamera Third\n");
  sandbox_.Install("VcdA.so");
  ASSERT_EQ(CameraManInitialize(), K_OK);
  // Third gets number 1, not 2, because the failed camera never took a place in the list that the
  // numbers come from.
  EXPECT_THAT(ListedIds(), ElementsAre(L"[0] First", L"[1] Third"));
  EXPECT_THAT(sandbox_.Log(), ElementsAre("VcdA: Initialize", "VcdA: Free "));
}

TEST_F(CameraManTest, DriversGrowTheHostsListAndNumberTheirCamerasByIt) {
  // 24 cameras outgrow the list's first 16 slots: a driver reallocates the host's block
  // with its own copy of the core, and the host frees it later.
  std::string plan;
  for (int i = 0; i < 8; i++) plan += "camera Cam\n";
  sandbox_.Configure(plan);
  for (const char* name : {"VcdA.so", "VcdB.so", "VcdC.so"}) sandbox_.Install(name);
  ASSERT_EQ(CameraManInitialize(), K_OK);
  std::vector<std::wstring> ids = ListedIds();
  ASSERT_EQ(ids.size(), 24u);
  // Three drivers with eight cameras each must number on from one another, so the first camera of
  // the second driver loaded is [8].
  for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(ids[i], L"[" + std::to_wstring(i) + L"] Cam");
}

TEST_F(CameraManTest, ListsOnlyFilesThatLookLikeDrivers) {
  sandbox_.Configure("camera Cam\n");
  sandbox_.Install("VcdA.so");
  sandbox_.Install("VcdA.so.2");  // the same driver name: loaded once
  sandbox_.Install("vcdlower.so");  // the prefix is case-sensitive
  sandbox_.Install("Vcdnote.txt");
  sandbox_.Plant("Vcdx.sox");  // names Vcdx, whose Vcdx.so does not exist
  sandbox_.Plant("VcdBroken.so");  // not a module at all
  ASSERT_EQ(CameraManInitialize(), K_OK);
  EXPECT_THAT(ListedIds(), ElementsAre(L"[0] Cam"));

  std::vector<std::string> names;
  // The scan goes by names alone, so the two files that cannot be loaded are still listed; VcdA.so
  // and VcdA.so.2 give one entry, and Vcdnote.txt drops out for want of .so.
  ASSERT_EQ(Kestrel::Devices::CameraManListDrivers(sandbox_.Vcd(), &names), K_OK);
  EXPECT_THAT(names, UnorderedElementsAre("VcdA", "Vcdx", "VcdBroken"));
}

TEST_F(CameraManTest, InitialisesWithoutDriversOrDirectory) {
  ASSERT_EQ(CameraManInitialize(), K_OK);
  EXPECT_EQ(CameraCount(), 0);
  CameraManUninitialize();
  std::filesystem::remove_all(sandbox_.Vcd());
  // A missing directory counts as having no drivers: initialisation still succeeds and the count
  // is zero.
  EXPECT_EQ(CameraManInitialize(), K_OK);
  EXPECT_EQ(CameraCount(), 0);
  EXPECT_EQ(KErrorGetLast(), nullptr) << "a skipped driver leaves no error behind";
}

// Each case prepares VcdBad beside a working VcdGood; the bad one must leave no
// camera behind and the good one's camera must stay listed.
struct Refusal {
  const char* name;
  std::function<void(DriverSandbox&)> prepare;
  const char* badPlan;
  // Compared after the VcdBad: prefix is cut and each camera number is replaced by [n]; an empty
  // list means the module never got as far as logging anything.
  std::vector<std::string> badLog;  // VcdBad's lines, in order
  bool needsRoot = false;
};

class DriverRefusalTest : public CameraManTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DriverRefusalTest, LeavesTheOtherDriversCamerasListed) {
  const Refusal& refusal = GetParam();
  if (refusal.needsRoot && geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  // The case's own lines come last, after module VcdBad, so they describe the bad driver and leave
  // VcdGood's single camera as it is.
  sandbox_.Configure(std::string("module VcdGood\ncamera Good\nmodule VcdBad\n") + refusal.badPlan);
  sandbox_.Install("VcdGood.so");
  refusal.prepare(sandbox_);
  ASSERT_EQ(CameraManInitialize(), K_OK);
  std::vector<std::wstring> ids = ListedIds();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_THAT(ids[0], ::testing::EndsWith(L"] Good"));
  CameraManUninitialize();

  // Directory order decides which driver comes first, so camera numbers are left out.
  std::vector<std::string> badLog;
  // Lines of VcdGood are passed over. The prefix with its space is eight characters, so substr(8)
  // leaves for example Free [0] Bad, which becomes Free [n] Bad.
  for (const std::string& line : sandbox_.Log())
    if (line.rfind("VcdBad: ", 0) == 0) badLog.push_back(std::regex_replace(line.substr(8), std::regex("\\[\\d+\\]"), "[n]"));
  EXPECT_EQ(badLog, refusal.badLog);
}

// The logs show how far each load gets in CameraManLoadDriver. The owner and mode cases stop at
// CheckTrusted and the unresolved symbol at dlopen, so they log nothing. Without Uninitialize the
// module is opened and closed again but not initialised. A negative Initialize closes it with no
// Uninitialize line, and a camera appended before the failure is freed ahead of the unload.
const Refusal kRefusals[] = {
    {"AnotherOwner",
     [](DriverSandbox& s) { ASSERT_EQ(chown(s.Install("VcdBad.so").c_str(), 65534, 65534), 0); }, "camera Bad\n", {},
     true},
    {"WritableByGroup", [](DriverSandbox& s) { s.Install("VcdBad.so", Build::Normal, 0775); }, "camera Bad\n", {}},
    {"WritableByOthers", [](DriverSandbox& s) { s.Install("VcdBad.so", Build::Normal, 0757); }, "camera Bad\n", {}},
    {"WithoutUninitialize", [](DriverSandbox& s) { s.Install("VcdBad.so", Build::NoUninitialize); }, "camera Bad\n",
     {"unloaded"}},
    {"WithAnUnresolvedSymbol", [](DriverSandbox& s) { s.Install("VcdBad.so", Build::Unresolved); }, "camera Bad\n",
     {}},
    {"NegativeInitialize", [](DriverSandbox& s) { s.Install("VcdBad.so"); }, "initialize -5\n",
     {"Initialize", "unloaded"}},
    {"FailingAfterTheAppend", [](DriverSandbox& s) { s.Install("VcdBad.so"); }, "camera Bad\ninitialize -5\n",
     {"Initialize", "Free [n] Bad", "unloaded"}},
};

// The name becomes part of the test name, where googletest accepts letters, digits and underscores
// and needs each one to be different.
INSTANTIATE_TEST_SUITE_P(Refusals, DriverRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(CameraManTest, RefusesAnUntrustedDriversDirectory) {
  sandbox_.Configure("camera Cam\n");
  sandbox_.Install("VcdA.so");
  // Write permission for group and others on the directory makes the whole listing fail, whatever
  // the modes of the files in it, yet initialisation still reports success with no cameras.
  chmod(sandbox_.Vcd().c_str(), 0777);
  ASSERT_EQ(CameraManInitialize(), K_OK);
  EXPECT_EQ(CameraCount(), 0);
  // The release is needed: a second CameraManInitialize on a live manager adds a reference and
  // does not load drivers again.
  CameraManUninitialize();
  chmod(sandbox_.Vcd().c_str(), 0755);
  ASSERT_EQ(CameraManInitialize(), K_OK);
  EXPECT_EQ(CameraCount(), 1);
}

TEST_F(CameraManTest, RefusesAPathOverTheBoundInsteadOfCuttingIt) {
  // A directory just short of the bound, and a driver name that takes the path over it.
  std::string directory = sandbox_.Root();
  while (directory.size() < Kestrel::Devices::kPathBound - 300) directory += "/" + std::string(200, 'd');
  // Each round adds 201 characters until 3796 is reached, so from a shorter root the directory
  // ends at 3796 to 3996 characters, itself still under the bound of 4096.
  std::filesystem::create_directories(directory);
  std::string name = "Vcd" + std::string(240 - directory.size() % 100, 'n');
  KList drivers = {}, cameras = {};
  ASSERT_EQ(KListInitialize(&drivers), K_OK);
  ASSERT_EQ(KListInitialize(&cameras), K_OK);
  EXPECT_FAILS(Kestrel::Devices::CameraManLoadDriver(directory, name + std::string(100, 'x'), &drivers, &cameras,
                                            CameraManCreateCamera),
               K_E_PATH_TOO_LONG, L"The path of driver module is too long", L"");
  KListFinalize(&drivers);
  KListFinalize(&cameras);

  // 4096 characters plus a slash and Vcd make 4100, over the bound; the non-empty override also
  // keeps the real lookup out of the way.
  Kestrel::Devices::SetModuleDirectoryOverride(std::string(Kestrel::Devices::kPathBound, 'p'));
  std::string path;
  EXPECT_EQ(Kestrel::Devices::CameraManGetModuleDirectory("Vcd", &path), K_E_PATH_TOO_LONG);
}

TEST_F(CameraManTest, LooksUpCamerasByIndexAndId) {
  sandbox_.Configure("camera Alpha\ncamera B\xc3\xa9ta\n");
  sandbox_.Install("VcdA.so");
  HKObject hCamera = nullptr;
  EXPECT_FAILS(CameraManGetCamera(0, &hCamera), K_E_INVALID_OPERATION, L"CameraMan is not initialized", L"");
  EXPECT_FAILS(CameraManGetCameraByIdW(L"[0] Alpha", &hCamera), K_E_INVALID_OPERATION,
               L"CameraMan is not initialized", L"");
  ASSERT_EQ(CameraManInitialize(), K_OK);

  EXPECT_FAILS(CameraManGetCamera(-1, &hCamera), K_E_ARGUMENT_OUT_OF_RANGE, L"index is less than zero", L"index");
  EXPECT_FAILS(CameraManGetCamera(2, &hCamera), K_E_ARGUMENT_OUT_OF_RANGE,
               L"index is greater than or equal to KList.Count", L"index");
  EXPECT_FAILS(CameraManGetCamera(0, nullptr), K_E_ARGUMENT_NULL, L"pHCamera is NULL", L"pHCamera");
  EXPECT_FAILS(CameraManGetCameraCount(nullptr), K_E_ARGUMENT_NULL, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(CameraManGetCameraByIdW(L"x", nullptr), K_E_ARGUMENT_NULL, L"pHCamera is NULL", L"pHCamera");

  HKObject second = nullptr;
  ASSERT_EQ(CameraManGetCamera(1, &second), K_OK);
  struct Lookup {
    const KChar* wide;
    const char* narrow;
    HKObject expected;
  } lookups[] = {{L"[1] B\u00e9ta", "[1] B\xc3\xa9ta", second},
                 {L"[1] b\u00e9ta", "[1] b\xc3\xa9ta", nullptr},  // exact code units
                 {L"[1] B\u00e9t", "[1] B\xc3\xa9t", nullptr},
                 {L"", "", nullptr}};
  for (const Lookup& l : lookups) {
    // A marker that is no real handle: a miss must write null over it, so a lookup that left its
    // output untouched would be caught.
    hCamera = reinterpret_cast<HKObject>(1);
    EXPECT_EQ(CameraManGetCameraByIdW(l.wide, &hCamera), K_OK);
    EXPECT_EQ(hCamera, l.expected) << l.narrow;
    hCamera = reinterpret_cast<HKObject>(1);
    EXPECT_EQ(CameraManGetCameraByIdA(l.narrow, &hCamera), K_OK);
    EXPECT_EQ(hCamera, l.expected) << l.narrow;
  }
  EXPECT_LT(CameraManGetCameraByIdW(nullptr, &hCamera), 0);
}

TEST_F(CameraManTest, ListedCamerasSurviveKObjectFree) {
  sandbox_.Configure("camera Cam\nentry StartCapturing 0\nentry StopCapturing 0\n");
  sandbox_.Install("VcdA.so");
  ASSERT_EQ(CameraManInitialize(), K_OK);
  HKObject hCamera = nullptr;
  ASSERT_EQ(CameraManGetCamera(0, &hCamera), K_OK);
  // Called while the manager still lists the camera; the handle must go on working afterwards,
  // since the list holds the same pointer.
  KObjectFree(hCamera);
  EXPECT_EQ(IdOf(hCamera), L"[0] Cam");
  EXPECT_EQ(CameraStartCapturing(hCamera), K_OK);
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
  EXPECT_THAT(sandbox_.Log(), ::testing::Not(::testing::Contains(::testing::HasSubstr("Free"))));
}

TEST(CameraManInfo, DescribesTheDeviceManager) {
  KLibraryInfoW wide;
  ASSERT_EQ(CameraManGetInfoW(&wide), K_OK);
  EXPECT_EQ(std::wstring(wide.Title), L"Kestrelon Device Manager (Cameras Only) 3.1");
  EXPECT_EQ(std::wstring(wide.Product), L"Kestrelon Device Manager");
  EXPECT_EQ(std::wstring(wide.Company), L"Kestrelon");
  EXPECT_FALSE(std::wstring(wide.Copyright).empty());
  KLibraryInfoA narrow;
  ASSERT_EQ(CameraManGetInfoA(&narrow), K_OK);
  EXPECT_EQ(std::string(narrow.Title), "Kestrelon Device Manager (Cameras Only) 3.1");
  EXPECT_EQ(std::string(narrow.Product), "Kestrelon Device Manager");
  for (const auto& v : {std::array<int32_t, 4>{wide.VersionMajor, wide.VersionMinor, wide.VersionBuild,
                                               wide.VersionRevision},
                        std::array<int32_t, 4>{narrow.VersionMajor, narrow.VersionMinor, narrow.VersionBuild,
                                               narrow.VersionRevision}})
    EXPECT_EQ(v, (std::array<int32_t, 4>{3, 1, 0, 1}));
  EXPECT_EQ(CameraManGetInfoW(nullptr), K_E_ARGUMENT_NULL);
}

// ---- the real lookup, beside the running executable ----

std::string RunShell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe)) output += buffer;
  pclose(pipe);
  return output;
}

TEST(CameraManLookup, LoadsTheDriverInTheExecutablesOwnVcdDirectory) {
  // No sandbox is set up here, so the manager finds the directory by itself. Clearing the variable
  // keeps a value from the surrounding environment from changing what the driver lists.
  unsetenv("KESTREL_TEST_DRIVER_CONFIG");
  ASSERT_EQ(CameraManInitialize(), K_OK);
  EXPECT_THAT(ListedIds(), ElementsAre(L"[0] Test camera"));
  CameraManUninitialize();
}

TEST(CameraManLookup, AProgramStartedThroughPathIgnoresTheWorkingDirectory) {
  DriverSandbox planted;  // a Vcd/ with a driver in the working directory
  planted.Configure("camera Planted\n");
  planted.Install("VcdA.so");
  std::filesystem::path probe = KESTREL_CAMERA_HOST_PROBE;
  // exec by bare name makes the shell search PATH, which holds one directory, and hands the
  // program an argv[0] without a path. Standard error is discarded so that the count is the whole
  // output. The directories stand in single quotes and must not contain one.
  auto runFrom = [&](const std::string& workingDirectory, const std::string& pathDirectory) {
    return RunShell("cd '" + workingDirectory + "' && PATH='" + pathDirectory + "' && export PATH && exec " +
               probe.filename().string() + " 2>/dev/null");
  };
  // 0 and not -1: initialisation succeeded and found no driver beside the probe, although one lies
  // in the working directory.
  EXPECT_EQ(runFrom(planted.Root(), probe.parent_path().string()), "0\n");

  // The same program beside that Vcd/ does load it.
  std::filesystem::copy_file(probe, planted.Root() + "/" + probe.filename().string());
  // Shows that the planted driver does load, so the 0 above comes from the lookup and not from a
  // broken driver. It takes a copy of the program, since /proc/self/exe would follow a symbolic
  // link back to the original's directory.
  EXPECT_EQ(runFrom("/", planted.Root()), "1\n");
}

TEST(DriverModule, ExportsOnlyItsEntries) {
  std::string output = RunShell("nm -D --defined-only '" + BuildPath(Build::Normal) + "'");
  std::set<std::string> symbols;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) symbols.insert(line.substr(line.rfind(' ') + 1));
  // An exact match, so an extra export fails as well as a missing one. CameraManLoadDriver looks
  // these three up by name and can do without GetErrorText alone.
  EXPECT_EQ(symbols, (std::set<std::string>{"GetErrorText", "Initialize", "Uninitialize"}));
}

}  // namespace
