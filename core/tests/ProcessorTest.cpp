/*
 * Checks CPUID decoding at two levels. The decoder tests feed Decode scripted register values
 * through a callback, so processors of many vendors can be tried on one machine, and they also
 * check which leaves were requested. The later tests call the public KProcessorInfo functions,
 * compare their answers with /proc/cpuinfo and try null arguments. Those functions answer from an
 * installed record, which the last test replaces with a scripted one and then restores by
 * detecting again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "KCore.h"
#include "KProcessorInfo.h"
#include "ProcessorDecode.h"

using Kestrel::Processor::Decode;
using Kestrel::Processor::Record;

namespace {

// A made-up processor: CPUID answers by leaf, and the leaves that were asked.
struct FakeCpu {
  std::map<uint32_t, std::array<uint32_t, 4>> leaves;
  std::set<uint32_t> asked;

  // The vendor text must have at least 12 characters; no terminator is copied. CPUID returns it in
  // the order EBX, EDX, ECX, so "GenuineIntel" is stored as "Genu" in slot 1, "ineI" in slot 3 and
  // "ntel" in slot 2.
  FakeCpu(const char* vendor, uint32_t maxStandard, uint32_t maxExtended) {
    std::array<uint32_t, 4> l0 = {maxStandard, 0, 0, 0};
    std::memcpy(&l0[1], vendor, 4);      // EBX
    std::memcpy(&l0[3], vendor + 4, 4);  // EDX
    std::memcpy(&l0[2], vendor + 8, 4);  // ECX
    leaves[0] = l0;
    leaves[0x80000000u] = {maxExtended, 0, 0, 0};
  }
  static void Read(void* context, uint32_t leaf, uint32_t registers[4]) {
    FakeCpu* cpu = static_cast<FakeCpu*>(context);
    // Recorded before the lookup, so a request for a leaf with no scripted answer still counts as
    // asked. Such a leaf reads as four zeros.
    cpu->asked.insert(leaf);
    auto it = cpu->leaves.find(leaf);
    for (int i = 0; i < 4; i++) registers[i] = it == cpu->leaves.end() ? 0 : it->second[i];
  }
  Record Run() { return Decode(Read, this); }
};

// Packs the fields as CPUID leaf 1 returns them in EAX. Nothing is masked, so an oversized value
// would spill into the next field. Signature(0, 1, 6, 14, 5) gives 0x106E5.
uint32_t Signature(uint32_t extFamily, uint32_t extModel, uint32_t baseFamily, uint32_t baseModel, uint32_t stepping) {
  return (extFamily << 20) | (extModel << 16) | (baseFamily << 8) | (baseModel << 4) | stepping;
}

TEST(ProcessorDecode, FamilyAndModelOfEachVendor) {
  struct Case {
    const char* what;
    const char* vendor;
    uint32_t signature;
    // Expected values after the extended fields are joined. The extended model counts in sixteens,
    // so Intel's 1 and 14 make 1 * 16 + 14 = 30. The extended family is added, so 15 + 8 = 23 in
    // the fifth row, while the AMD family 6 rows keep their base values.
    int32_t family, model, stepping;
  } cases[] = {
      {"Intel, extended values always added", "GenuineIntel", Signature(0, 1, 6, 14, 5), 6, 30, 5},
      {"Intel family 15", "GenuineIntel", Signature(1, 0, 15, 2, 1), 16, 2, 1},
      {"AMD family 15 extends family", "AuthenticAMD", Signature(1, 0, 15, 2, 0), 16, 2, 0},
      {"AMD family 6 ignores extended family", "AuthenticAMD", Signature(1, 0, 6, 2, 0), 6, 2, 0},
      // The extended model joins when the base family is 15, whatever the base model.
      {"AMD family 15 extends model", "AuthenticAMD", Signature(8, 6, 15, 1, 2), 23, 0x61, 2},
      {"AMD base model 15 outside family 15", "AuthenticAMD", Signature(0, 6, 6, 15, 3), 6, 15, 3},
  };
  for (const Case& c : cases) {
    FakeCpu cpu(c.vendor, 1, 0x80000000u);
    cpu.leaves[1] = {c.signature, 0, 0, 0};
    Record r = cpu.Run();
    EXPECT_EQ(r.family, c.family) << c.what;
    EXPECT_EQ(r.model, c.model) << c.what;
    EXPECT_EQ(r.stepping, c.stepping) << c.what;
  }
}

TEST(ProcessorDecode, VendorsOtherThanIntelAndAmdStopAtTheName) {
  struct Case {
    const char* text;
    KProcessorVendor vendor;
  } cases[] = {
      {"VIA VIA VIA ", kpvVia}, {"CentaurHauls", kpvCentaur}, {"CyrixInstead", kpvCyrix},
      {"Geode by NSC", kpvNationalSemiconductor}, {"NexGenDriven", kpvNexGen}, {"RiseRiseRise", kpvRise},
      {"SiS SiS SiS ", kpvSiS}, {"GenuineTMx86", kpvTransmeta}, {"TransmetaCPU", kpvTransmeta},
      {"UMC UMC UMC ", kpvUmc}, {"SomethingNew", kpvUnknown}, {"GenuineIntex", kpvUnknown},
  };
  for (const Case& c : cases) {
    FakeCpu cpu(c.text, 1, 0x80000004u);
    // Every feature bit is set and the signature is nonzero, so decoding this leaf by mistake
    // would show up in the checks below.
    cpu.leaves[1] = {Signature(0, 0, 6, 1, 1), 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    cpu.leaves[0x80000002u] = {0x41414141, 0x41414141, 0x41414141, 0x41414141};
    Record r = cpu.Run();
    EXPECT_EQ(r.vendor, c.vendor) << c.text;
    EXPECT_STREQ(r.vendorName, c.text);
    // The scripted signature would add up to 6 + 1 + 1 = 8 if it were decoded.
    EXPECT_EQ(r.family + r.model + r.stepping, 0) << c.text;
    EXPECT_FALSE(r.sse2 || r.mmx || r.sse42) << c.text;
    EXPECT_STREQ(r.modelName, "") << c.text;
    EXPECT_EQ(cpu.asked.count(1), 0u) << c.text;
  }
}

TEST(ProcessorDecode, FeatureBitsWhereEachVendorReportsThem) {
  const uint32_t edx1 = (1u << 23) | (1u << 25) | (1u << 26);
  const uint32_t ecx1 = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 23);
  const uint32_t ecxExt = (1u << 5) | (1u << 6) | (1u << 11);
  const uint32_t edxExt = 1u << 31;
  for (const char* vendor : {"GenuineIntel", "AuthenticAMD"}) {
    FakeCpu cpu(vendor, 1, 0x80000004u);
    cpu.leaves[1] = {Signature(0, 0, 6, 0, 0), 0, ecx1, edx1};
    cpu.leaves[0x80000001u] = {0, 0, ecxExt, edxExt};
    // Each register holds four characters, lowest byte first: 0x65746E49 is "Inte". The two
    // following name leaves are not scripted and read as zeros, which ends the name after these 16
    // characters.
    cpu.leaves[0x80000002u] = {0x65746E49, 0x2952286C, 0x6F655820, 0x2952286E};  // "Intel(R) Xeon(R)"
    Record r = cpu.Run();
    EXPECT_TRUE(r.mmx && r.sse && r.sse2 && r.sse3 && r.ssse3 && r.sse41 && r.popcnt) << vendor;
    EXPECT_TRUE(r.sse42) << vendor;  // AMD reports SSE4.2 in the same bit
    EXPECT_TRUE(r.lzcnt) << vendor;  // and Intel reports LZCNT in the extended leaf
    EXPECT_TRUE(r.amd3DNow && r.sse4a && r.sse5) << vendor;
    EXPECT_STREQ(r.modelName, "Intel(R) Xeon(R)") << vendor;
  }
  // Each bit alone maps to its own flag.
  FakeCpu one("AuthenticAMD", 1, 0x80000001u);
  // Only bit 19 is set; its neighbour, bit 20, is SSE4.2, so a shift that is off by one would fail
  // here.
  one.leaves[1] = {0, 0, 1u << 19, 0};
  Record r = one.Run();
  EXPECT_TRUE(r.sse41);
  EXPECT_FALSE(r.sse42 || r.popcnt || r.ssse3 || r.sse2);
  // Leaves above the reported maximum are never asked.
  FakeCpu old("GenuineIntel", 0, 0x80000000u);
  Record o = old.Run();
  EXPECT_EQ(old.asked.count(1), 0u);
  EXPECT_EQ(old.asked.count(0x80000001u), 0u);
  EXPECT_EQ(old.asked.count(0x80000002u), 0u);
  EXPECT_EQ(o.vendor, kpvIntel);
  EXPECT_EQ(o.family, 0);
}

// What the kernel reports for this machine's first processor.
std::map<std::string, std::string> CpuInfo() {
  std::map<std::string, std::string> fields;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  // A blank line ends the first processor's block. If the file can't be opened, the loop never
  // runs and the map stays empty, which the caller takes as a reason to skip.
  while (std::getline(in, line) && !line.empty()) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Cuts the tabs that pad the key before the colon, so "model\t\t: 30" is stored under "model".
    std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    // Skips the colon and the space after it. A line ending at the colon yields an empty value.
    std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    fields[key] = value;
  }
  return fields;
}

TEST(ProcessorInfo, ThisMachine) {
  EXPECT_TRUE(KProcessorInfoIsSse2Supported());  // always on x86_64
  EXPECT_TRUE(KProcessorInfoIsSseSupported());
  // A null buffer asks only for the length, which leaves out the terminator; hence the 13-element
  // buffers below.
  EXPECT_EQ(KProcessorInfoGetVendorNameA(nullptr), 12);
  char vendor[13];
  ASSERT_EQ(KProcessorInfoGetVendorNameA(vendor), 12);
  KChar wide[13];
  ASSERT_EQ(KProcessorInfoGetVendorNameW(wide), 12);
  EXPECT_EQ(std::wstring(wide), std::wstring(vendor, vendor + 12));

  auto info = CpuInfo();
  if (info.empty()) GTEST_SKIP() << "/proc/cpuinfo not readable";
  EXPECT_EQ(info["vendor_id"], vendor);
  KProcessorVendor v;
  ASSERT_EQ(KProcessorInfoGetVendor(&v), 0);
  // For other vendors decoding stops at the name, so there is no family, model or flag to compare.
  if (v != kpvIntel && v != kpvAmd) return;
  int32_t family = -1, model = -1, stepping = -1;
  ASSERT_EQ(KProcessorInfoGetModelInfo(&family, &model, &stepping), 0);
  EXPECT_EQ(std::to_string(family), info["cpu family"]);
  EXPECT_EQ(std::to_string(model), info["model"]);
  EXPECT_EQ(std::to_string(stepping), info["stepping"]);
  std::set<std::string> flags;
  std::istringstream words(info["flags"]);
  for (std::string w; words >> w;) flags.insert(w);
  // The kernel lists SSE3 as "pni" and, further down, LZCNT as "abm".
  EXPECT_EQ(KProcessorInfoIsSse3Supported() != 0, flags.count("pni") == 1);
  EXPECT_EQ(KProcessorInfoIsSsse3Supported() != 0, flags.count("ssse3") == 1);
  EXPECT_EQ(KProcessorInfoIsSse41Supported() != 0, flags.count("sse4_1") == 1);
  EXPECT_EQ(KProcessorInfoIsSse42Supported() != 0, flags.count("sse4_2") == 1);
  EXPECT_EQ(KProcessorInfoIsPopcntSupported() != 0, flags.count("popcnt") == 1);
  EXPECT_EQ(KProcessorInfoIsLzcntSupported() != 0, flags.count("abm") == 1);
  EXPECT_EQ(KProcessorInfoIsSse4aSupported() != 0, flags.count("sse4a") == 1);
  // One extra character makes room for the terminator, which is dropped again after the call.
  std::string model_name(KProcessorInfoGetModelNameA(nullptr) + 1, '\0');
  KProcessorInfoGetModelNameA(&model_name[0]);
  model_name.resize(model_name.size() - 1);
  // Spaces at both ends are trimmed before comparing, so padding in the processor's own name makes
  // no difference. A name of spaces only compares as empty.
  size_t first = model_name.find_first_not_of(' ');
  EXPECT_EQ(first == std::string::npos ? "" : model_name.substr(first, model_name.find_last_not_of(' ') - first + 1),
            info["model name"]);
}

TEST(ProcessorInfo, ArgumentChecks) {
  // Plants an old error, so that the null result below proves a successful call clears it.
  KErrorSet(-3, L"stale", nullptr, nullptr, nullptr, 0, K_FALSE);
  int32_t family, model, stepping;
  ASSERT_EQ(KProcessorInfoGetModelInfo(&family, &model, &stepping), 0);
  EXPECT_EQ(KErrorGetLast(), nullptr);  // these functions clear first
  struct Case {
    int32_t *f, *m, *s;
    const wchar_t* param;
  } cases[] = {{nullptr, nullptr, nullptr, L"pFamily"}, {&family, nullptr, nullptr, L"pModel"},
               {&family, &model, nullptr, L"pStepping"}};
  // Each row makes one more leading pointer valid, and the error must name the first null one.
  for (const Case& c : cases) {
    EXPECT_EQ(KProcessorInfoGetModelInfo(c.f, c.m, c.s), -11);
    KChar name[16];
    ASSERT_GT(KErrorGetParamNameW(KErrorGetLast(), name), 0);
    EXPECT_EQ(std::wstring(name), c.param);
  }
  EXPECT_EQ(KProcessorInfoGetVendor(nullptr), -11);
  KChar message[32];
  KErrorGetMessageW(KErrorGetLast(), message);
  EXPECT_STREQ(message, L"pValue is NULL");
}

TEST(ProcessorInfo, InstalledRecordAnswersUntilDetectedAgain) {
  // An Intel processor of the last century: MMX and SSE, no SSE2.
  FakeCpu cpu("GenuineIntel", 1, 0x80000000u);
  // Bits 23 and 25 are set but bit 26, SSE2, is not, which no x86_64 machine would report.
  cpu.leaves[1] = {Signature(0, 0, 6, 7, 3), 0, 0, (1u << 23) | (1u << 25)};
  Kestrel::Processor::Install(cpu.Run());
  EXPECT_TRUE(KProcessorInfoIsSseSupported());
  EXPECT_FALSE(KProcessorInfoIsSse2Supported());
  int32_t family = 0, model = 0, stepping = 0;
  ASSERT_EQ(KProcessorInfoGetModelInfo(&family, &model, &stepping), 0);
  EXPECT_EQ(family, 6);
  EXPECT_EQ(model, 7);
  // Replaces the scripted record with the real processor's, so that later calls in this process
  // don't get the fake answers.
  KProcessorInfoDetect();
  EXPECT_TRUE(KProcessorInfoIsSse2Supported()) << "every x86_64 processor has SSE2";
}

}  // namespace
