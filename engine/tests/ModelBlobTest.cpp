/*
 * Checks the byte layout of a saved model and what reading it back does with good, damaged and
 * randomly changed bytes. A blob is a 12-byte header, the instance records, then the memory behind
 * its own 4-byte size. Small helpers serialize a template, an outline or the memory alone, so that
 * the layout tests can find those same bytes inside a whole saved model. The damage tests patch
 * size and count fields at fixed offsets, so a change of layout has to be followed in those
 * offsets. A load must end either in a model that saves and reloads alike or in an empty one.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "OBByteOrder.h"
#include "ModelFixtures.h"
#include "Thrown.h"

using namespace EngineTest;
using Kestrel::Orbiscan::Internal::GetLe32;
using Kestrel::Orbiscan::Internal::GetLeDouble;
using Kestrel::Orbiscan::Internal::PutLe32;

namespace {

// Neither helper checks bounds: the four bytes from at must lie inside b.
uint32_t U32At(const Bytes& b, size_t at) { return GetLe32(b.data() + at); }
void PutU32At(Bytes& b, size_t at, uint32_t v) { PutLe32(b.data() + at, v); }

// Asks for the size first and allocates exactly that, then checks that the writer filled all of
// it.
Bytes TemplateBlob(const Kestrel::Orbiscan::Internal::IFtrTemplate* t) {
  uint32_t size = 0;
  t->GetSize(&size);
  Bytes blob(size);
  uint32_t written = 0;
  t->Serialize(blob.data(), size, &written);
  EXPECT_EQ(size, written);
  return blob;
}

Bytes ShapeBlob(const OBShape* shape) {
  Bytes blob(shape->GetSerializedSize());
  uint32_t written = 0;
  shape->Serialize(blob.data(), static_cast<uint32_t>(blob.size()), &written);
  return blob;
}

Bytes MemoryBlob(const OBModel* model) {
  Bytes blob(model->Memory().GetSize());
  uint32_t written = 0;
  model->Memory().Serialize(blob.data(), static_cast<uint32_t>(blob.size()), &written);
  EXPECT_EQ(blob.size(), written);
  return blob;
}

// at + n must not pass the end of b, since the iterators are not checked.
Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

// A model in the state a failed load must leave: no instances, ids from 0, a fresh memory.
void ExpectCleared(const OBModel* model, const Bytes& freshMemory, const std::string& what) {
  EXPECT_EQ(0, model->GetInstanceCount()) << what;
  EXPECT_EQ(0u, model->GetNextInstanceId()) << what;
  // Comparing bytes with a fresh model's memory also catches content left over from before the
  // load.
  EXPECT_EQ(freshMemory, MemoryBlob(model)) << what;
}

// Two instances: keypoints, texture and a memory box; keypoints only, not indexed.
ModelPtr TwoInstanceModel() {
  // The instances get ids 0 and 1, so the next id is 2. Tests that remove the first are left with
  // id 1 at index 0.
  ModelPtr m = NewModel();
  AddInstance(m.get(), {true, true, 1, 6}, 3);
  AddInstance(m.get(), {true, false, 0, 4}, 8);
  return m;
}

TEST(ModelBlob, EmptyModelIsHeaderSizeAndMemory) {
  ModelPtr m = NewModel();
  const Bytes memory = MemoryBlob(m.get());
  const Bytes blob = Save(m.get());
  // Total size, instance count and next id take 12 bytes and the memory size 4 more. With no
  // records the memory size sits at 12 and the memory starts at 16. The total counts its own
  // field.
  ASSERT_EQ(16 + memory.size(), blob.size());
  EXPECT_EQ(blob.size(), U32At(blob, 0));
  EXPECT_EQ(0u, U32At(blob, 4));
  EXPECT_EQ(0u, U32At(blob, 8));
  EXPECT_EQ(memory.size(), U32At(blob, 12));
  EXPECT_EQ(memory, Slice(blob, 16, memory.size()));
}

TEST(ModelBlob, InstanceRecordsAreLaidOutFieldByField) {
  ModelPtr m = TwoInstanceModel();
  // After this, indexes 0 and 1 hold ids 1 and 2, so a writer that stored the index instead of the
  // id would fail.
  m->RemoveInstance(0);
  AddInstance(m.get(), {true, true, 1, 6}, 3);  // ids 1 and 2, next id 3
  const Bytes blob = Save(m.get());
  EXPECT_EQ(2u, U32At(blob, 4));
  EXPECT_EQ(3u, U32At(blob, 8));
  size_t at = 12;
  for (int32_t i = 0; i < 2; ++i) {
    const OBModel::Node& node = *m->GetInstance(i);
    const Bytes kmsf = TemplateBlob(node.kmsfTemplate);
    const Bytes texture = node.textureTemplate ? TemplateBlob(node.textureTemplate) : Bytes();
    const Bytes shape = ShapeBlob(node.shape);
    const uint32_t r = U32At(blob, at);
    // The fixed 51 bytes are record size 4, id 4, three flag bytes and five doubles of 8. The
    // record size includes its own field, which is why adding r below lands on the next record.
    ASSERT_EQ(51 + kmsf.size() + texture.size() + shape.size(), r) << "record " << i;
    EXPECT_EQ(node.id, U32At(blob, at + 4));
    size_t p = at + 8;
    EXPECT_EQ(1, blob[p++]);
    EXPECT_EQ(kmsf, Slice(blob, p, kmsf.size()));
    p += kmsf.size();
    // A missing texture is a 0 flag with no bytes after it, so the next field follows at once.
    EXPECT_EQ(node.textureTemplate ? 1 : 0, blob[p++]);
    EXPECT_EQ(texture, Slice(blob, p, texture.size()));
    p += texture.size();
    EXPECT_EQ(node.indexed, blob[p++]);
    EXPECT_EQ(shape, Slice(blob, p, shape.size()));
    p += shape.size();
    // The box closes the record and takes its 40 bytes even when the instance is not indexed; it
    // is then written as zeros, whatever the node holds.
    const double expected[] = {node.box.Angle, node.box.CenterX, node.box.CenterY, node.box.Width, node.box.Height};
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(node.indexed ? expected[k] : 0.0, GetLeDouble(blob.data() + p + 8 * k)) << "record " << i << " box " << k;
    at += r;
  }
  const Bytes memory = MemoryBlob(m.get());
  EXPECT_EQ(memory.size(), U32At(blob, at));
  EXPECT_EQ(memory, Slice(blob, at + 4, memory.size()));
  // Nothing may follow the memory.
  EXPECT_EQ(blob.size(), at + 4 + memory.size());
}

TEST(ModelBlob, SaveLoadSaveIsByteIdenticalAndIdsContinue) {
  ModelPtr m = TwoInstanceModel();
  m->RemoveInstance(0);
  const Bytes first = Save(m.get());
  ModelPtr loaded = NewModel();
  AddInstance(loaded.get(), {false, true, 0, 0}, 1);  // replaced by the load
  // The return value is the number of bytes read, here the whole blob.
  EXPECT_EQ(first.size(), loaded->Deserialize(first.data(), static_cast<uint32_t>(first.size())));
  EXPECT_EQ(first, Save(loaded.get()));
  EXPECT_EQ((std::vector<uint32_t>{1}), InstanceIds(loaded.get()));
  EXPECT_EQ(0.0, loaded->GetInstance(0)->box.Width) << "a box that was not indexed loads as zeros";
  // Each outline's handle names the model that holds it, so a loaded outline must belong to the
  // loading model and not to the one that was saved.
  EXPECT_EQ(m->GetHandle(), m->GetInstance(0)->shape->GetHandle()->Owner);
  EXPECT_EQ(loaded->GetHandle(), loaded->GetInstance(0)->shape->GetHandle()->Owner);
  // The blob carries next id 2. A counter kept from before the load would stand at 1 and hand out
  // id 1 a second time.
  AddInstance(loaded.get(), {true, false, 0, 2}, 5);
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), InstanceIds(loaded.get()));
}

TEST(ModelBlob, WritingChecksItsBuffer) {
  ModelPtr m = TwoInstanceModel();
  const Bytes blob = Save(m.get());
  // The filler shows both that a refused write touches nothing and that a write into a larger
  // buffer stops at the blob's end.
  Bytes buffer(blob.size() + 8, 0xEE);
  Thrown t = Catch([&] { m->Serialize(buffer.data(), static_cast<uint32_t>(blob.size() - 1)); });
  EXPECT_EQ(K_E_ARGUMENT, t.code);
  EXPECT_EQ(L"bufferSize is smaller than the blob", t.message);
  EXPECT_EQ(L"bufferSize", t.param);
  EXPECT_EQ(Bytes(buffer.size(), 0xEE), buffer) << "nothing is written";
  EXPECT_EQ(blob.size(), m->Serialize(buffer.data(), static_cast<uint32_t>(buffer.size())));
  EXPECT_EQ(blob, Slice(buffer, 0, blob.size()));
  EXPECT_EQ(0xEE, buffer[blob.size()]);
  EXPECT_EQ(L"pBuffer", Catch([&] { m->Serialize(nullptr, 100000); }).param);
  EXPECT_EQ(L"pSize", Catch([&] { m->GetSerializedSize(nullptr); }).param);
}

TEST(ModelBlob, InstanceRecordsCheckTheirArguments) {
  ModelPtr m = TwoInstanceModel();
  // This instance has keypoints and no texture, so the read at the end must leave the target's
  // texture template null.
  const OBModel::Node& node = *m->GetInstance(1);
  uint32_t r = 0;
  node.GetSerializedSize(&r);
  Bytes record(r);
  uint32_t size = 0;
  OBModel::Node target;
  const struct {
    const char* what;
    std::function<void()> call;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"write without size", [&] { node.GetSerializedSize(nullptr); }, K_E_ARGUMENT_NULL, L"pSize is NULL"},
      {"write without buffer", [&] { node.Serialize(nullptr, r, &size); }, K_E_ARGUMENT_NULL, L"pBuffer is NULL"},
      {"write without out size", [&] { node.Serialize(record.data(), r, nullptr); }, K_E_ARGUMENT_NULL,
       L"pSize is NULL"},
      {"write one byte short", [&] { node.Serialize(record.data(), r - 1, &size); }, K_E_ARGUMENT, L"bufferSize is smaller than the blob"},
      {"read without buffer", [&] { target.Deserialize(nullptr, r, &size); }, K_E_ARGUMENT_NULL, L"pBuffer is NULL"},
      {"read 8 bytes", [&] { target.Deserialize(record.data(), 8, &size); }, K_E_END_OF_STREAM,
       L"Unexpected end of stream"},
  };
  for (const auto& c : cases) {
    const Thrown t = Catch(c.call);
    EXPECT_EQ(c.code, t.code) << c.what;
    EXPECT_EQ(c.message, t.message) << c.what;
  }
  // The buffer and target used in the refused calls now make a full round trip; writing and
  // reading both report the record's whole length.
  node.Serialize(record.data(), r, &size);
  EXPECT_EQ(r, size);
  target.Deserialize(record.data(), r, &size);
  EXPECT_EQ(r, size);
  EXPECT_EQ(node.id, target.id);
  ASSERT_NE(nullptr, target.kmsfTemplate);
  EXPECT_EQ(node.kmsfTemplate->Count(), target.kmsfTemplate->Count());
  EXPECT_EQ(nullptr, target.textureTemplate);
}

TEST(ModelBlob, DamagedBlobsAreRefusedAndLeaveAnEmptyModel) {
  ModelPtr reference = TwoInstanceModel();
  const Bytes good = Save(reference.get());
  const uint32_t s = static_cast<uint32_t>(good.size());
  // The first record starts right after the 12-byte header, so its size field is at offset 12.
  const uint32_t r0 = U32At(good, 12);
  const Bytes freshMemory = MemoryBlob(NewModel().get());
  using Edit = std::function<void(Bytes&, uint32_t&)>;
  // The count limit comes from the smallest record: s less 16 bytes for header and memory size,
  // divided by 51. If s were 1036, 1020 / 51 = 20 records could fit, so 21 must be refused.
  const struct {
    const char* what;
    // Takes the bytes and the length passed to Deserialize separately, so a row can change either.
    // Cutting only the length leaves the header stating s, which then reaches beyond the buffer.
    Edit edit;
    // A size reaching past the buffer gives K_E_END_OF_STREAM; sizes or counts that contradict
    // each other give K_E_FORMAT. A stated size of 14 without instances leaves 2 bytes for the
    // 4-byte memory size, which counts as a format error.
    KResult code;
  } cases[] = {
      {"shorter than the header", [](Bytes& b, uint32_t& n) { b.resize(11); n = 11; }, K_E_END_OF_STREAM},
      {"stated size beyond the buffer", [&](Bytes& b, uint32_t&) { PutU32At(b, 0, s + 1); }, K_E_END_OF_STREAM},
      {"buffer cut short", [](Bytes&, uint32_t& n) { n -= 1; }, K_E_END_OF_STREAM},
      {"stated size below the header", [](Bytes& b, uint32_t&) { PutU32At(b, 0, 11); }, K_E_FORMAT},
      {"stated size one more than the parts",
       [&](Bytes& b, uint32_t& n) { b.push_back(0); n = s + 1; PutU32At(b, 0, s + 1); }, K_E_FORMAT},
      {"negative count", [](Bytes& b, uint32_t&) { PutU32At(b, 4, 0xFFFFFFFFu); }, K_E_FORMAT},
      {"count beyond what the bytes can hold",
       [&](Bytes& b, uint32_t&) { PutU32At(b, 4, (s - 16) / 51 + 1); }, K_E_FORMAT},
      {"a billion instances in a small blob", [](Bytes& b, uint32_t&) { PutU32At(b, 4, 1000000000u); }, K_E_FORMAT},
      {"no room for the memory size", [](Bytes& b, uint32_t& n) { PutU32At(b, 0, 14); PutU32At(b, 4, 0); n = 14; },
       K_E_FORMAT},
      {"record beyond the buffer", [&](Bytes& b, uint32_t&) { PutU32At(b, 12, s); }, K_E_END_OF_STREAM},
      {"record without room for its flags", [](Bytes& b, uint32_t&) { PutU32At(b, 12, 8); }, K_E_FORMAT},
      {"record one byte longer than its parts", [&](Bytes& b, uint32_t&) { PutU32At(b, 12, r0 + 1); }, K_E_FORMAT},
      {"record one byte shorter than its parts", [&](Bytes& b, uint32_t&) { PutU32At(b, 12, r0 - 1); }, K_E_FORMAT},
      {"memory blob cut", [&](Bytes& b, uint32_t& n) { n = s - 1; PutU32At(b, 0, s - 1); }, K_E_END_OF_STREAM},
  };
  for (const auto& c : cases) {
    Bytes blob = good;
    uint32_t size = s;
    c.edit(blob, size);
    // The model starts with two instances, so finding it empty afterwards proves that the failed
    // load cleared it.
    ModelPtr m = TwoInstanceModel();
    const Thrown t = Catch([&] { m->Deserialize(blob.data(), size); });
    EXPECT_EQ(c.code, t.code) << c.what;
    ExpectCleared(m.get(), freshMemory, c.what);
  }
  ModelPtr m = TwoInstanceModel();
  EXPECT_EQ(L"pBuffer", Catch([&] { m->Deserialize(nullptr, s); }).param);
  // A null buffer clears the model as well; the old content does not survive a refused argument.
  ExpectCleared(m.get(), freshMemory, "NULL buffer");
}

TEST(ModelBlob, MutatedBlobsAreReadSafely) {
  std::vector<Bytes> seeds = {Save(TwoInstanceModel().get()), Save(NewModel().get())};
  {
    // This seed adds the flag combinations the first lacks: texture without keypoints, and neither
    // of them.
    ModelPtr m = NewModel();
    AddInstance(m.get(), {false, true, 1, 0}, 2);
    AddInstance(m.get(), {true, true, 0, 3}, 4);
    AddInstance(m.get(), {false, false, 0, 0}, 6);
    seeds.push_back(Save(m.get()));
  }
  const Bytes freshMemory = MemoryBlob(NewModel().get());
  // One model serves all rounds, so each load must cope with whatever the round before left in it.
  ModelPtr m = NewModel();
  int refused = 0;
  const int rounds = FuzzSupport::Run(seeds, 2.0, 20000, [&](const Bytes& blob) {
    const Thrown t = Catch([&] { m->Deserialize(blob.data(), static_cast<uint32_t>(blob.size())); });
    if (t.any) {
      ++refused;
      // A failed ASSERT here leaves only the lambda, not the whole test.
      ASSERT_EQ(0, m->GetInstanceCount());
      return;
    }
    // Whatever was accepted is a model in its own right: it saves, loads and saves alike.
    const Bytes saved = Save(m.get());
    ModelPtr reloaded = NewModel();
    reloaded->Deserialize(saved.data(), static_cast<uint32_t>(saved.size()));
    // Two saves are compared with each other; the mutated bytes themselves need not come back.
    ASSERT_EQ(saved, Save(reloaded.get()));
  });
  EXPECT_GT(rounds, 0);
  // Without a single refusal the rounds would say nothing about how failed loads behave.
  EXPECT_GT(refused, 0) << "mutations reach the readers' refusals";
  ExpectCleared(NewModel().get(), freshMemory, "sanity");
}

}  // namespace
