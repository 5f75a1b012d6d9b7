/*
 * These tests exercise the C++ wrappers around flat handles: who releases a handle, how a
 * wrapper's owner follows the native Owner field, and how a class can carry a handle header of its
 * own. Two flat types share a free callback that counts releases, and the fixture resets that
 * count before each test, so the expectations name exact totals. Refused calls are caught and
 * compared by code, message and parameter name. KObjectFree ignores a handle that has an owner, so
 * tests that link owners by hand must cut the link before they free.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "KCore.h"
#include "KObjectClass.h"
#include "Thrown.h"

using namespace Kestrel;

namespace {

// Flat test types whose free counts releases, to see that a handle dies exactly once.
int g_frees = 0;
// The default free still does the release; the count is added on top of it.
void CountingFree(HKObject h) {
  g_frees++;
  KObjectDefaultFree(h);
}

// The header must stay first, because both types below are declared with a header offset of 0.
struct Node {
  KObjectHeader header;
  int32_t value;
};
// A type names its base through a getter, and the getters return the types, so they are declared
// before either exists.
const KType* NodeTypeOf();
const KType* LeafTypeOf();
const KType kNodeType = {L"TestNode", KObjectTypeOf, K_FALSE, sizeof(Node), 0, CountingFree, {}, nullptr, {}};
// Derives from the node type and shares its free callback, so a released leaf also adds to
// g_frees.
const KType kLeafType = {L"TestLeaf", NodeTypeOf, K_FALSE, sizeof(Node), 0, CountingFree, {}, nullptr, {}};
const KType* NodeTypeOf() { return &kNodeType; }
const KType* LeafTypeOf() { return &kLeafType; }

// A failed creation is recorded but does not stop the test, and the caller then gets NULL. The new
// handle has no owner.
HKObject NewNode(const KType* type = NodeTypeOf()) {
  HKObject h = nullptr;
  EXPECT_EQ(KObjectCreate(type, &h), 0);
  return h;
}

// Frees a handle whatever its owner says (tests build owner chains by hand).
void ForceFree(HKObject h) {
  // KObjectFree leaves any owned handle alone, even one that owns itself, so the owner has to be
  // cleared first.
  h->Owner = nullptr;
  KObjectFree(h);
}

using KTest::Caught;
using KTest::CatchThrown;

// Takes the exception over and deletes it on return. The assertion leaves only this helper, so
// after a missing exception the calling test carries on.
void ExpectThrows(Caught e, KResult code, const wchar_t* message, const wchar_t* param) {
  ASSERT_TRUE(e) << "nothing thrown for " << code;
  EXPECT_EQ(e->GetCode(), code);
  EXPECT_STREQ(e->GetMessage(), message);
  // Only argument exceptions have a parameter name, so the cast is guarded by the class test; for
  // other exceptions callers pass an empty string.
  std::wstring p = e->Is<KArgumentException>() ? static_cast<KArgumentException&>(*e).GetParamName() : L"";
  EXPECT_EQ(p, param);
}

class ClassLayer : public ::testing::Test {
 protected:
  // The counter is shared by the whole program, so without this reset the totals would depend on
  // which tests ran before.
  void SetUp() override { g_frees = 0; }
};

TEST_F(ClassLayer, WrapperClaimReleasesExactlyOnce) {
  HKObject h = NewNode();
  {
    KObject w(h, KObject::NativeType, false);
    EXPECT_EQ(w.GetHandle(), h);
    EXPECT_EQ(w.GetOwner(), nullptr);
    EXPECT_FALSE(w.IsHandleClaimed());
  }
  EXPECT_EQ(g_frees, 0);  // not claimed: the handle stays its creator's
  {
    // The same handle can be wrapped again because the first wrapper never claimed it and so left
    // it alive.
    KObject w(h, NodeTypeOf(), false);
    w.ClaimHandle();
    // The refused second claim leaves the first in force, so the end of the block releases the
    // handle once and the total becomes 1.
    ExpectThrows(CatchThrown([&] { w.ClaimHandle(); }), -7, L"Handle is already claimed", L"");
  }
  EXPECT_EQ(g_frees, 1);
  {
    KObject w(NewNode(LeafTypeOf()), NodeTypeOf(), true);  // derived handles pass the base's test
    EXPECT_TRUE(w.IsHandleClaimed());
  }
  EXPECT_EQ(g_frees, 2);
}

TEST_F(ClassLayer, ReleasedHandleOutlivesItsWrapper) {
  HKObject h = NewNode();
  {
    KObject w(h, NodeTypeOf(), true);
    // Releasing passes the duty to free back to the caller, so the wrapper's destructor leaves h
    // alone and the test frees it below.
    EXPECT_EQ(w.ReleaseHandle(), h);
    EXPECT_FALSE(w.IsHandleClaimed());
    ExpectThrows(CatchThrown([&] { w.ReleaseHandle(); }), -7, L"The KObject does not own its handle", L"");
  }
  EXPECT_EQ(g_frees, 0);
  HKObject self = NewNode();
  self->Owner = self;
  {
    KObject owned(self, NodeTypeOf(), true);
    // The refusal changes nothing: the wrapper still claims the handle, but its destructor cannot
    // free a self-owned one. That is why the count reaches 2 only after both handles are freed by
    // hand.
    ExpectThrows(CatchThrown([&] { owned.ReleaseHandle(); }), -7, L"The KObject is owned by another KObject", L"");
    EXPECT_TRUE(owned.IsHandleClaimed());
  }
  ForceFree(self);
  KObjectFree(h);
  EXPECT_EQ(g_frees, 2);
}

TEST_F(ClassLayer, ConstructorRefusalsReleaseOnlyClaimedHandles) {
  ExpectThrows(CatchThrown([] { KObject w(nullptr, NodeTypeOf(), true); }), -11, L"handle is NULL", L"handle");
  HKObject node = NewNode();
  // Without a claim the failed constructor leaves node alive, which lets the next case use it
  // again.
  ExpectThrows(CatchThrown([&] { KObject w(node, LeafTypeOf(), false); }), -10,
               L"handle is not an instance of requiredType", L"handle");
  EXPECT_EQ(g_frees, 0);
  // With a claim the failed constructor still releases the handle, so node must not be touched
  // after this.
  ExpectThrows(CatchThrown([&] { KObject w(node, LeafTypeOf(), true); }), -10,
               L"handle is not an instance of requiredType", L"handle");
  EXPECT_EQ(g_frees, 1);
  // A NULL required type accepts anything, NULL included.
  KObject anything(nullptr, nullptr, false);
  EXPECT_EQ(anything.GetHandle(), nullptr);
}

TEST_F(ClassLayer, OwnerChainGetsOnePlaceholderPerLevel) {
  HKObject top = NewNode();  // self-owned, like a camera or a format descriptor
  top->Owner = top;
  HKObject middle = NewNode();
  middle->Owner = top;
  HKObject leaf = NewNode(LeafTypeOf());
  leaf->Owner = middle;
  {
    KObject w(leaf, LeafTypeOf(), true);
    // No wrapper has been named as the owner yet, so the wrapper layer supplies a placeholder for
    // middle, and that one in turn has a placeholder for top.
    KObject* p1 = w.GetOwner();
    ASSERT_NE(p1, nullptr);
    EXPECT_TRUE(p1->Is<KDummyObject>());
    EXPECT_EQ(p1->GetHandle(), middle);
    KObject* p2 = p1->GetOwner();
    ASSERT_NE(p2, nullptr);
    EXPECT_TRUE(p2->Is<KDummyObject>());
    EXPECT_EQ(p2->GetHandle(), top);
    EXPECT_EQ(p2->GetOwner(), p2);  // the self-owned placeholder owns itself and is not deleted twice

    // The real owner's wrapper replaces the placeholder; a wrong owner is refused.
    KObject realMiddle(middle, NodeTypeOf(), false);
    KObject stranger(NewNode(), NodeTypeOf(), true);
    ExpectThrows(CatchThrown([&] { w.SetOwner(&stranger); }), -10,
                 L"The native KObject wrapped by this is not owned by native KObject wrapped by pValue", L"pValue");
    ExpectThrows(CatchThrown([&] { w.SetOwner(nullptr); }), -10,
                 L"The native KObject wrapped by this has an owner and pValue is NULL", L"pValue");
    // Both refusals left the placeholder in place.
    EXPECT_EQ(w.GetOwner(), p1);
    realMiddle.AddOwnedObject(&w);
    EXPECT_EQ(w.GetOwner(), &realMiddle);
    ExpectThrows(CatchThrown([&] { stranger.RemoveOwnedObject(&w); }), -10,
                 L"The specified pObject is not owned by this KObject", L"pObject");
    // Only the link between the wrappers is dropped. The native Owner of leaf still names middle,
    // which keeps the claimed leaf alive past the block.
    realMiddle.RemoveOwnedObject(&w);
    EXPECT_EQ(w.GetOwner(), nullptr);
    // Removing NULL is accepted silently, while adding NULL is refused.
    realMiddle.RemoveOwnedObject(nullptr);
    ExpectThrows(CatchThrown([&] { realMiddle.AddOwnedObject(nullptr); }), -11, L"pObject is NULL", L"pObject");
  }
  // The claimed leaf is owned natively, so KObjectFree ignored it; only the stranger died.
  EXPECT_EQ(g_frees, 1);
  // One release from the stranger plus these three gives 4.
  ForceFree(leaf);
  ForceFree(middle);
  ForceFree(top);
  EXPECT_EQ(g_frees, 4);
}

TEST_F(ClassLayer, SelfOwnedHandleMakesTheWrapperItsOwnOwner) {
  HKObject h = NewNode();
  h->Owner = h;
  {
    KObject w(h, NodeTypeOf(), true);
    EXPECT_EQ(w.GetOwner(), &w);
  }
  EXPECT_EQ(g_frees, 0);  // self-owned objects ignore KObjectFree
  ForceFree(h);
  // Claimed and unowned, so this node is released when the test ends, after the last check of the
  // count.
  KObject unowned(NewNode(), NodeTypeOf(), true);
  unowned.SetOwner(nullptr);  // no native owner: allowed
  EXPECT_EQ(unowned.GetOwner(), nullptr);
}

// A class that is also a handle.
int g_nativeDeaths = 0;
// Here the header lies inside a C++ object instead of at its start, so the type records that
// offset, and its free callback gets from the handle to the object and deletes it.
KType g_blobType = {L"TestBlob", KObjectTypeOf, K_FALSE, 0, KNativeObject::HeaderOffset(), KNativeObject::FreeHandle,
                    {}, nullptr, {}};

class Blob : public KNativeObject {
 public:
  Blob() : KNativeObject(&g_blobType) {}
  ~Blob() override { g_nativeDeaths++; }
  int32_t untouched[8];  // never initialised by the constructor
};

class NativeObject : public ClassLayer {
 protected:
  // The base set-up has to be called explicitly, or g_frees would keep the last test's total.
  void SetUp() override {
    ClassLayer::SetUp();
    g_nativeDeaths = 0;
  }
};

TEST_F(NativeObject, HeaderIsAtTheComputedOffsetAndFreeDeletes) {
  Blob* blob = new Blob;
  HKObject h = blob->GetHandle();
  EXPECT_EQ(reinterpret_cast<char*>(h) - reinterpret_cast<char*>(blob), (ptrdiff_t)KNativeObject::HeaderOffset());
  EXPECT_EQ(KNativeObject::HeaderOffset(), sizeof(KObject));
  EXPECT_EQ(g_blobType.HeaderOffset, KNativeObject::HeaderOffset());
  // The way back from handle to object must undo the header offset exactly.
  EXPECT_EQ(KNativeObject::FromHandle(h), blob);
  EXPECT_EQ(K_OBJECT_INSTANCE(h), static_cast<void*>(blob));
  EXPECT_TRUE(KObjectIsOfType(&g_blobType, h));
  EXPECT_EQ(h->Owner, nullptr);
  for (int32_t v : blob->untouched) EXPECT_EQ(v, 0);  // native objects start zero-filled
  KObjectFree(h);
  EXPECT_EQ(g_nativeDeaths, 1);
  KNativeObject::FreeHandle(nullptr);
  EXPECT_EQ(g_nativeDeaths, 1);
}

TEST_F(NativeObject, ClassRecordChainSkipsKObject) {
  Blob blob;
  const KClassInfo* info = blob.GetClass();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->name, L"KNativeObject");
  EXPECT_STREQ(info->base->name, L"KObjectBase");
  EXPECT_EQ(info->base->base, nullptr);
  // Blob adds no class record, so it reports that of KNativeObject, whose chain goes straight to
  // KObjectBase. The class test follows these records and therefore does not find KObject.
  EXPECT_FALSE(blob.Is<KObject>());
  EXPECT_STREQ(KDummyObject::ClassInfo()->base->name, L"KObject");
  EXPECT_EQ(KObject::ClassInfo()->isAbstract, K_TRUE);
  EXPECT_EQ(KDummyObject::ClassInfo()->isAbstract, K_FALSE);
  ExpectThrows(CatchThrown([&] { blob.ClaimHandle(); }), -6, L"Operation is not supported", L"");
}

TEST_F(NativeObject, OwnsWrappersAndOtherNativeObjects) {
  Blob owner;
  // On the heap because the final KObjectFree deletes it; the two owners live on the stack and are
  // never freed through their handles.
  Blob* child = new Blob;
  owner.AddOwnedObject(child);
  EXPECT_EQ(child->GetHandle()->Owner, owner.GetHandle());
  EXPECT_EQ(child->GetOwner(), &owner);
  EXPECT_FALSE(child->IsReleaseRequested());
  KObjectFree(child->GetHandle());  // owned: not released, only noted for the owner
  EXPECT_EQ(g_nativeDeaths, 0);
  EXPECT_TRUE(child->IsReleaseRequested());
  EXPECT_FALSE(owner.IsReleaseRequested());

  Blob other;
  // An existing owner is never replaced silently: the child must be removed from the first owner
  // before another can take it.
  ExpectThrows(CatchThrown([&] { other.AddOwnedObject(child); }), -10, L"The specified pObject already has an owner",
               L"pObject");
  EXPECT_EQ(child->GetHandle()->Owner, owner.GetHandle());  // unchanged
  ExpectThrows(CatchThrown([&] { other.RemoveOwnedObject(child); }), -10,
               L"The specified pObject is not owned by this KObject", L"pObject");
  owner.RemoveOwnedObject(child);
  EXPECT_EQ(child->GetHandle()->Owner, nullptr);
  EXPECT_EQ(child->GetOwner(), nullptr);

  // A flat handle adopted by a native object.
  KObject wrapper(NewNode(), NodeTypeOf(), true);
  owner.AddOwnedObject(&wrapper);
  EXPECT_EQ(wrapper.GetHandle()->Owner, owner.GetHandle());
  KObjectFree(wrapper.GetHandle());  // owned and no native object: nothing to note in it
  // Unlike a plain wrapper, a native owner also clears the native Owner field, so the claimed node
  // can be released when the wrapper dies.
  owner.RemoveOwnedObject(&wrapper);
  EXPECT_EQ(wrapper.GetHandle()->Owner, nullptr);

  child->SetOwner(&other);  // the native owner follows a native SetOwner
  EXPECT_EQ(child->GetHandle()->Owner, other.GetHandle());
  child->SetOwner(nullptr);
  // Now without an owner, so this call really deletes the child. The count is read before the
  // stack objects die, as they would add to it.
  KObjectFree(child->GetHandle());
  EXPECT_EQ(g_nativeDeaths, 1);
}

TEST_F(NativeObject, AllocationFailureThrowsOutOfMemory) {
  // A request this close to SIZE_MAX cannot be met. Passing the result to operator delete keeps
  // the call balanced should it ever return.
  Caught e = CatchThrown([] { KNativeObject::operator delete(KNativeObject::operator new(SIZE_MAX - 64)); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCode(), -4);
  EXPECT_TRUE(e->Is<KOutOfMemoryException>());
}

}  // namespace
