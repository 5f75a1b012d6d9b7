// The memory's blob and file: exact bytes, round trips, refusals that leave no root,
// and a bounded mutation loop over both forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "AmFixtures.h"
#include "FuzzSupport.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;
using AmTest::Blob;
using Bytes = std::vector<uint8_t>;

namespace {

// A memory with a few patches learned from a textured picture, one of them removed
// again so that an empty child slot is left.
struct Learned {
  // Inverting the lower right quarter gives the second patch, at (200, 140), pixels unlike those
  // of the other two. The first and third patches end at column 199 and row 99 at most, so they
  // stay outside the inverted area.
  Learned() {
    picture = AmTest::Texture(320, 240, 11);
    // The quarter is a header over the picture's own pixels, not a copy, so inverting it in place
    // changes the picture itself.
    cv::Mat quarter = picture(cv::Rect(160, 120, 160, 120));
    cv::bitwise_not(quarter, quarter);
    memory.Create(80, 80, 0);
    memory.SetImage(&picture, nullptr);
    const int32_t values[] = {1, 2, 3};
    memory.Write(0, 0, 80, 80, &values[0]);
    memory.Write(200, 140, 80, 80, &values[1]);
    memory.Write(120, 20, 80, 80, &values[2]);
  }
  // The memory gets this member's address. Members are destroyed in reverse order, so the picture
  // has to stay declared before the memory to outlive it.
  cv::Mat picture;
  AssociativeMemory memory;
};

bool HasRoot(const AssociativeMemory& m) { return m.GetState()->root != nullptr; }

// Counts null children over the whole tree below a node by recursion; a leaf without children adds
// 0. The node itself must not be null, so callers need a memory that has its root.
size_t EmptySlots(const CvAMNode* n) {
  size_t empty = 0;
  for (const CvAMNode* c : n->children) empty += c == nullptr ? 1 : EmptySlots(c);
  return empty;
}

// Opening replaces what the file held, which lets tests write shorter and shorter contents to one
// path. Binary mode keeps bytes equal to a newline from being translated, and leaving the function
// closes the file before it is read back.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Stream buffer iterators take the raw bytes; formatted reading would skip those that look like
// white space. A file that can't be opened gives an empty vector.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Pins the layout byte by byte. The 82 bytes are a 44-byte header, the root's 36 fixed bytes and
// its 2 descriptor bytes. A change of field order or width fails here even where a round trip
// would still succeed.
TEST(AmBlob, AnUnwrittenMemoryIsItsHeaderAndTheRootRecord) {
  AssociativeMemory memory;
  memory.Create(80, 80, 0);
  ASSERT_EQ(82u, memory.GetSize());
  const Bytes blob = Blob(memory);
  const Bytes expected = {82, 0, 0, 0, 80, 0, 0, 0, 80, 0, 0, 0, 4, 0, 0, 0,  // size, window, format value
                          2,  0, 0, 0, 0,  0, 3, 0,                           // descriptor bytes, maxLevel, levels
                          1,  0, 0, 0,                                        // entries
                          1,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,  // idCounter, operationCount
                          0,  0, 0, 0,                                        // root: no children
                          1,  0, 0, 0, 0,  0, 0, 0,                           // id 1
                          0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,  // hits, threshold
                          0,  0, 0, 0, 0,  0, 0, 0,                           // data
                          0,  0};                                             // the root's empty descriptor area
  EXPECT_EQ(expected, blob);

  // Loading needs no Create before it: the window, format value and level count come from the
  // blob's header.
  AssociativeMemory loaded;
  uint32_t used = 0;
  loaded.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
  EXPECT_EQ(82u, used);
  // Equal blobs stand for equal memories, which saves walking the two trees side by side.
  EXPECT_EQ(blob, Blob(loaded));
}

// Equal bytes alone would not show that the loaded tree can be searched, so both memories also
// read the same windows and must agree on return value, data, similarity and rectangle.
TEST(AmBlob, ALearnedMemoryLoadsBackEqualAndReadsTheSame) {
  Learned l;
  const Bytes blob = Blob(l.memory);
  EXPECT_EQ(l.memory.GetSize(), blob.size());
  AssociativeMemory loaded;
  uint32_t used = 0;
  loaded.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
  EXPECT_EQ(blob.size(), used);
  EXPECT_EQ(blob, Blob(loaded));
  EXPECT_EQ(l.memory.GetEntryCount(), loaded.GetEntryCount());
  EXPECT_EQ(l.memory.GetIdCounter(), loaded.GetIdCounter());
  EXPECT_EQ(l.memory.GetMaxLevel(), loaded.GetMaxLevel());
  loaded.SetImage(&l.picture, nullptr);
  // The first three windows are the learned ones. The window at (40, 100) was not written, so the
  // memories must also agree about a picture part neither was taught.
  for (auto at : {cv::Point(0, 0), cv::Point(200, 140), cv::Point(120, 20), cv::Point(40, 100)}) {
    cv::Rect ra, rb;
    int32_t *da = nullptr, *db = nullptr;
    double sa = 0, sb = 0;
    EXPECT_EQ(l.memory.Read(at.x, at.y, 80, 80, &ra, &da, nullptr, nullptr, &sa, false),
              loaded.Read(at.x, at.y, 80, 80, &rb, &db, nullptr, nullptr, &sb, false));
    // Both pointers start as null, so the two reads must have set them for every window, the
    // unlearned one included.
    EXPECT_EQ(*da, *db);
    // Exact comparison of the doubles is intended: the same search over the same stored values
    // must give the same result to the last bit.
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(ra, rb);
  }
}

// Removing an entry leaves null slots in the tree in use, while a saved tree has none. The
// reloaded memory therefore differs in its child lists but still has the same entry count and
// gives the same blob.
TEST(AmBlob, EmptiedSlotsAreNotStored) {
  Learned l;
  // This is the value written at (200, 140), the patch from the inverted quarter.
  const int32_t removed = 2;
  l.memory.RemoveWithId(&removed);
  // Without an empty slot to begin with, the check after loading would pass without proving
  // anything, hence the assertion.
  ASSERT_GT(EmptySlots(l.memory.GetState()->root), 0u);
  const Bytes blob = Blob(l.memory);
  AssociativeMemory loaded;
  uint32_t used = 0;
  loaded.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
  EXPECT_EQ(0u, EmptySlots(loaded.GetState()->root));
  EXPECT_EQ(l.memory.GetEntryCount(), loaded.GetEntryCount());
  EXPECT_EQ(blob, Blob(loaded));
}

// Each call breaks one condition while the other arguments are good, so the code and text can be
// tied to that condition. The 200-byte buffer is ample for the 82 bytes of an unwritten memory.
TEST(AmBlob, SerializeRefusals) {
  AssociativeMemory uncreated;
  Bytes buffer(200);
  // The 7 is a marker that is not a real size. It is checked once at the end and shows that no
  // refused call wrote to the size.
  uint32_t size = 7;
  Thrown t = Catch([&] { uncreated.Serialize(buffer.data(), 200, &size); });
  EXPECT_EQ(-7, t.code);
  EXPECT_EQ(L"Associative memory is not created", t.message);

  AssociativeMemory memory;
  memory.Create(80, 80, 0);
  t = Catch([&] { memory.Serialize(nullptr, 200, &size); });
  EXPECT_EQ(-11, t.code);
  EXPECT_EQ(L"pBuffer", t.param);
  t = Catch([&] { memory.Serialize(buffer.data(), 200, nullptr); });
  EXPECT_EQ(-11, t.code);
  EXPECT_EQ(L"pSize", t.param);
  // One byte less than the 82 needed, the closest size that must still be refused.
  t = Catch([&] { memory.Serialize(buffer.data(), 81, &size); });
  EXPECT_EQ(-10, t.code);
  EXPECT_EQ(L"bufferSize is smaller than the blob", t.message);
  EXPECT_EQ(7u, size);
}

// A blob edited one way, and what loading it must throw. Every refusal leaves the
// memory without root.
struct BadBlob {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique in the list.
  const char* name;
  // Changes the blob in place and may also change its length. A plain function pointer is enough
  // because the lambdas in the list capture nothing.
  void (*edit)(Bytes& b);
  KResult code;
  const wchar_t* message;  // NULL: the code's default message is not checked
};

class AmBadBlob : public ::testing::TestWithParam<BadBlob> {};

// The target is created first so that it has a root to lose; on a fresh memory the check for a
// missing root would say nothing about the refusal. The 5 in the size is a marker that must
// survive the failed load.
TEST_P(AmBadBlob, IsRefusedAndLeavesNoRoot) {
  Learned l;
  Bytes blob = Blob(l.memory);
  GetParam().edit(blob);
  AssociativeMemory loaded;
  loaded.Create(80, 80, 0);
  uint32_t used = 5;
  // The length passed is that of the edited vector, so edits that cut or extend the blob also
  // change what the loader is told.
  const Thrown t = Catch([&] { loaded.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used); });
  EXPECT_TRUE(t.any);
  EXPECT_EQ(GetParam().code, t.code);
  if (GetParam().message != nullptr) EXPECT_EQ(GetParam().message, t.message);
  EXPECT_EQ(5u, used);
  EXPECT_FALSE(HasRoot(loaded));
  // After the refusal the memory behaves like one that was never created: taking its blob gives
  // the same code, -7, as in the serialize test.
  const Thrown again = Catch([&] { Blob(loaded); });
  EXPECT_EQ(-7, again.code);
}

// Expected where the header's format value, window or level count is out of range. The other
// refusals are checked by code alone.
const wchar_t* const kMismatch = L"Size of input data do not match to actual settings";

// The edits use fixed offsets: total size at 0, window at 4 and 8, format value at 12, descriptor
// bytes at 16, levels at 22, entries at 24, first record at 44. Code -15 means that bytes run out,
// -13 that the contents contradict themselves. The leaf edit steps over the header (44), the root
// (36 + 2) and two inner records (36 + 18 and 36 + 98) to reach the first leaf's child count at
// 270.
INSTANTIATE_TEST_SUITE_P(
    Edits, AmBadBlob,
    ::testing::Values(
        BadBlob{"ShorterThanTheHeader", [](Bytes& b) { b.resize(43); }, -15, nullptr},
        BadBlob{"TotalBeyondTheBuffer", [](Bytes& b) { b.pop_back(); }, -15, nullptr},
        BadBlob{"TotalBelowTheHeader", [](Bytes& b) { AmTest::PutU32(b, 0, 43); }, -13, nullptr},
        BadBlob{"FormatValue", [](Bytes& b) { b[12] = 5; }, -13, kMismatch},
        BadBlob{"FormatValueHighByte", [](Bytes& b) { b[15] = 1; }, -13, kMismatch},
        BadBlob{"WindowTooSmall", [](Bytes& b) { AmTest::PutU32(b, 4, 39); }, -13, kMismatch},
        BadBlob{"WindowHuge", [](Bytes& b) { AmTest::PutU32(b, 8, 0x7fffffff); }, -13, kMismatch},
        BadBlob{"WindowNegative", [](Bytes& b) { AmTest::PutU32(b, 4, 0xffffff00u); }, -13, kMismatch},
        BadBlob{"LevelsBeyondTheWindow", [](Bytes& b) { b[22] = 9; }, -13, kMismatch},
        BadBlob{"LevelsZero", [](Bytes& b) { b[22] = 0; }, -13, kMismatch},
        BadBlob{"LevelsNegative",
                [](Bytes& b) {
                  // Both bytes are set so that the 16-bit level count becomes -1. The low byte
                  // alone would make it 255, which is a different case.
                  b[22] = 0xff;
                  b[23] = 0xff;
                },
                -13, kMismatch},
        BadBlob{"EntryCount", [](Bytes& b) { AmTest::PutU32(b, 24, AmTest::GetU32(b, 24) + 1); }, -13, nullptr},
        BadBlob{"DescriptorBytes", [](Bytes& b) { AmTest::PutU32(b, 16, AmTest::GetU32(b, 16) - 2); }, -13, nullptr},
        // A leaf that claims a child: the tree would nest below its last level.
        BadBlob{"ChildBelowTheLeaves", [](Bytes& b) { AmTest::PutU32(b, 44 + 38 + 54 + 134, 1); }, -13, nullptr},
        BadBlob{"MoreChildrenThanRecords", [](Bytes& b) { AmTest::PutU32(b, 44, 200); }, -15, nullptr},
        BadBlob{"BytesAfterTheRecords",
                [](Bytes& b) {
                  // The stored total is raised along with the four extra bytes, so the size checks
                  // pass and the refusal has to come from the records ending too early.
                  b.insert(b.end(), 4, 0);
                  AmTest::PutU32(b, 0, static_cast<uint32_t>(b.size()));
                },
                -13, nullptr}),
    [](const ::testing::TestParamInfo<BadBlob>& info) { return std::string(info.param.name); });

TEST(AmBlob, NullArgumentsAreRefusedAndLeaveNoRoot) {
  AssociativeMemory memory;
  memory.Create(80, 80, 0);
  const Bytes blob = Blob(memory);
  uint32_t used = 0;
  Thrown t = Catch([&] { memory.Deserialize(nullptr, 82, &used); });
  EXPECT_EQ(-11, t.code);
  EXPECT_EQ(L"pBuffer", t.param);
  EXPECT_FALSE(HasRoot(memory));
  // The refusal above took the root away, so the memory is created again; otherwise the last check
  // would pass whatever the second call did.
  memory.Create(80, 80, 0);
  t = Catch([&] { memory.Deserialize(blob.data(), 82, nullptr); });
  EXPECT_EQ(-11, t.code);
  EXPECT_EQ(L"pSize", t.param);
  EXPECT_FALSE(HasRoot(memory));
}

class AmFile : public ::testing::Test {
 protected:
  // Each test uses file names of its own, so tests do not meet in one file even if they are given
  // the same folder.
  std::string Path(const char* name) { return folder + "/" + name; }
  const std::string folder = KTest::TempDir();
};

// Saving with true keeps all entries, so the blob taken beforehand must appear unchanged in the
// file, after 8 tag bytes and a 4-byte size.
TEST_F(AmFile, SavedFileIsTheTagTheSizeAndTheBlob) {
  Learned l;
  const Bytes blob = Blob(l.memory);
  const std::string path = Path("saved.am");
  ASSERT_TRUE(l.memory.SaveToFile(path.c_str(), true));
  const Bytes file = ReadFile(path);
  ASSERT_EQ(12 + blob.size(), file.size());
  // The comparison covers 8 bytes, so the two zeros after the six characters of the tag are
  // checked as well.
  EXPECT_EQ(0, std::memcmp(file.data(), "AMv0.3\0\0", 8));
  EXPECT_EQ(blob.size(), AmTest::GetU32(file, 8));
  EXPECT_TRUE(std::equal(blob.begin(), blob.end(), file.begin() + 12));

  AssociativeMemory loaded;
  EXPECT_TRUE(loaded.LoadFromFile(path.c_str()));
  EXPECT_EQ(blob, Blob(loaded));
}

TEST_F(AmFile, TheOlderTagLoadsAndOthersAreRefused) {
  Learned l;
  const std::string path = Path("tags.am");
  ASSERT_TRUE(l.memory.SaveToFile(path.c_str(), true));
  const Bytes file = ReadFile(path);
  struct Case {
    const char* tag;
    bool loads;
  } cases[] = {{"AMv0.2", true}, {"AMv0.3", true}, {"AMv0.1", false}, {"AMV0.3", false}, {"AMv0.4", false}};
  for (const Case& c : cases) {
    Bytes edited = file;
    // Six characters are replaced and the zero bytes behind them stay, so each case differs from a
    // good file in its version text alone. The comparison is case-sensitive, as AMV0.3 shows.
    std::memcpy(edited.data(), c.tag, 6);
    WriteFile(path, edited);
    AssociativeMemory loaded;
    EXPECT_EQ(c.loads, loaded.LoadFromFile(path.c_str())) << c.tag;
    if (c.loads) EXPECT_EQ(Blob(l.memory), Blob(loaded)) << c.tag;
  }
  // The first six characters are still a valid tag here; the missing zero after them is enough for
  // a refusal.
  Bytes unterminated = file;
  unterminated[6] = 'x';
  WriteFile(path, unterminated);
  AssociativeMemory loaded;
  EXPECT_FALSE(loaded.LoadFromFile(path.c_str()));
}

// Trouble with the file itself gives false and throws nothing, unlike a bad blob inside a
// well-formed file. One memory serves all the attempts because none of them succeeds.
TEST_F(AmFile, ShortOrMissingFilesGiveFalse) {
  Learned l;
  const std::string path = Path("short.am");
  ASSERT_TRUE(l.memory.SaveToFile(path.c_str(), true));
  const Bytes file = ReadFile(path);
  AssociativeMemory loaded;
  // Eleven bytes are one less than the tag and size need together.
  WriteFile(path, Bytes(file.begin(), file.begin() + 11));
  EXPECT_FALSE(loaded.LoadFromFile(path.c_str()));
  // The size field now promises one byte more than the file holds.
  WriteFile(path, Bytes(file.begin(), file.end() - 1));
  EXPECT_FALSE(loaded.LoadFromFile(path.c_str()));
  // A size far beyond the file is refused before anything is allocated for it.
  Bytes huge = file;
  AmTest::PutU32(huge, 8, 0xfffffff0u);
  WriteFile(path, huge);
  EXPECT_FALSE(loaded.LoadFromFile(path.c_str()));
  EXPECT_FALSE(loaded.LoadFromFile(Path("absent.am").c_str()));
  EXPECT_FALSE(loaded.LoadFromFile(nullptr));
  EXPECT_FALSE(l.memory.SaveToFile(nullptr, true));
  EXPECT_FALSE(l.memory.SaveToFile((KTest::TempDir() + "/no/such/folder/x.am").c_str(), true));
}

TEST_F(AmFile, ABadBlobInsideAFileThrowsAndLeavesNoRoot) {
  Learned l;
  const std::string path = Path("bad.am");
  ASSERT_TRUE(l.memory.SaveToFile(path.c_str(), true));
  Bytes file = ReadFile(path);
  // The blob starts after 12 bytes and its format value lies 12 bytes further in. Tag and size
  // remain right, so loading gets as far as the blob, whose exception then passes through to the
  // caller.
  file[12 + 12] = 9;  // the blob's format value
  WriteFile(path, file);
  AssociativeMemory loaded;
  loaded.Create(80, 80, 0);
  const Thrown t = Catch([&] { loaded.LoadFromFile(path.c_str()); });
  EXPECT_EQ(-13, t.code);
  EXPECT_FALSE(HasRoot(loaded));
}

TEST_F(AmFile, SavingPrunesUnlessEveryEntryIsKept) {
  Learned l;
  int32_t* pData = nullptr;
  cv::Rect r;
  // Reading raises the use of the entries along the path of the first patch, which is what later
  // sets it apart from the two patches that are pruned.
  for (int i = 0; i < 3; ++i) l.memory.Read(0, 0, 80, 80, &r, &pData, nullptr, nullptr, nullptr, false);
  const uint32_t before = l.memory.GetEntryCount();
  // One root and three patches of three levels each, 10 in all: the patches must share no entry
  // below the root, or the count after pruning would not come out at 4.
  ASSERT_EQ(1u + 3u * 3u, before);
  ASSERT_TRUE(l.memory.SaveToFile(Path("kept.am").c_str(), true));
  EXPECT_EQ(before, l.memory.GetEntryCount());
  const std::string pruned = Path("pruned.am");
  // Pruning changes the memory in use, not just what is written, so the file that keeps everything
  // has to be saved first. What remains is the root and one path of three, 4 entries.
  ASSERT_TRUE(l.memory.SaveToFile(pruned.c_str(), false));
  EXPECT_EQ(4u, l.memory.GetEntryCount());  // only the path read three more times stays
  AssociativeMemory loaded;
  ASSERT_TRUE(loaded.LoadFromFile(pruned.c_str()));
  EXPECT_EQ(4u, loaded.GetEntryCount());
}

// A missing root is reported by the exception from the blob, not by a false return as for a path
// that can't be opened.
TEST_F(AmFile, AMemoryWithoutRootIsRefusedByTheBlob) {
  AssociativeMemory uncreated;
  const Thrown t = Catch([&] { uncreated.SaveToFile(Path("none.am").c_str(), false); });
  EXPECT_EQ(-7, t.code);
}

// Seeds: a learned memory, one with four levels, a blob whose records nest far
// deeper than its levels, and one whose window fields are huge; each also as a file.
std::vector<Bytes> MutationSeeds() {
  Learned l;
  std::vector<Bytes> seeds;
  seeds.push_back(Blob(l.memory));
  AssociativeMemory deep;
  deep.Create(80, 80, 9);
  deep.SetImage(&l.picture, nullptr);
  const int32_t v = 4;
  deep.Write(30, 30, 80, 80, &v);
  seeds.push_back(Blob(deep));
  // Built by hand: 44 header bytes and 40 records of 54, each claiming one child, so that 2204
  // bytes go into the size field. The header is filled in last, when the length is known, and its
  // window, format and levels are set to accepted values.
  Bytes nested(44, 0);
  for (int i = 0; i < 40; ++i) {
    Bytes record(36 + 18, 0);
    AmTest::PutU32(record, 0, 1);
    nested.insert(nested.end(), record.begin(), record.end());
  }
  AmTest::PutU32(nested, 0, static_cast<uint32_t>(nested.size()));
  AmTest::PutU32(nested, 4, 80);
  AmTest::PutU32(nested, 8, 80);
  AmTest::PutU32(nested, 12, 4);
  nested[22] = 3;
  seeds.push_back(nested);
  // A copy of the learned blob with just the window changed, so its records are still good. It
  // needs the first seed to be in the list already.
  Bytes huge = seeds[0];
  AmTest::PutU32(huge, 4, 0x40000000u);
  AmTest::PutU32(huge, 8, 0x7ffffff0u);
  seeds.push_back(huge);
  return seeds;
}

TEST(AmMutation, MutatedBlobsAreRefusedCleanlyOrLoadConsistently) {
  const std::vector<Bytes> seeds = MutationSeeds();
  const cv::Mat picture = AmTest::Texture(160, 120, 2);
  int loadedCount = 0;
  // Each mutated blob must end in one of two ways: an exception that leaves no root, or a memory
  // that stores, reloads and reads without trouble.
  FuzzSupport::Run(seeds, 3.0, 4000, [&](const Bytes& b) {
    AssociativeMemory memory;
    uint32_t used = 0;
    const Thrown t = Catch([&] { memory.Deserialize(b.data(), static_cast<uint32_t>(b.size()), &used); });
    if (t.any) {
      EXPECT_FALSE(HasRoot(memory));
      return;
    }
    // Counts the inputs that got past the refusals. Were it to stay 0, the checks below would not
    // have run at all, and the final expectation would fail.
    ++loadedCount;
    EXPECT_LE(used, b.size());
    // The fields a reader ignores (the stored maxLevel, the high half of a data
    // value, the root's descriptor area) may differ; what it keeps holds still.
    const Bytes again = Blob(memory);
    EXPECT_EQ(used, again.size());
    AssociativeMemory reloaded;
    // Deliberately outside Catch: a blob the memory has just written must load, so an exception
    // here is a failure.
    reloaded.Deserialize(again.data(), static_cast<uint32_t>(again.size()), &used);
    EXPECT_EQ(again, Blob(reloaded));
    // What loaded must also work: reads over a picture stay within it.
    memory.SetImage(&picture, nullptr);
    cv::Rect r;
    // The result doesn't matter, since a mutated memory may match or miss. The call shows that the
    // loaded levels and window can be used on a 160 x 120 picture, with all optional outputs left
    // out.
    memory.Read(10, 10, 80, 80, &r, nullptr, nullptr, nullptr, nullptr, true);
  });
  EXPECT_GT(loadedCount, 0);
}

TEST(AmMutation, MutatedFilesAreRefusedCleanlyOrLoad) {
  std::vector<Bytes> files;
  for (const Bytes& blob : MutationSeeds()) {
    // Eight tag bytes and four for the size, which is filled in next. The unmutated files thus
    // have a correct prefix and lead the loader on into the blob.
    Bytes file = {'A', 'M', 'v', '0', '.', '3', 0, 0, 0, 0, 0, 0};
    AmTest::PutU32(file, 8, static_cast<uint32_t>(blob.size()));
    file.insert(file.end(), blob.begin(), blob.end());
    files.push_back(file);
  }
  const std::string path = KTest::TempDir() + "/mutated.am";
  FuzzSupport::Run(files, 1.0, 800, [&](const Bytes& b) {
    WriteFile(path, b);
    AssociativeMemory memory;
    bool loaded = false;
    // Three outcomes are allowed: an exception, false, or true. Only true promises a usable
    // memory, so the root is checked in that case alone.
    const Thrown t = Catch([&] { loaded = memory.LoadFromFile(path.c_str()); });
    if (t.any || !loaded) return;
    EXPECT_TRUE(HasRoot(memory));
  });
}

}  // namespace
