#include <gtest/gtest.h>

#include "KCore.h"
#include "WxCaught.h"
#include "wxKObject.h"

using namespace Kestrel;
using KGuiTest::CatchWx;
using KGuiTest::ExpectThrown;
using KGuiTest::ClassName;
using KGuiTest::ParamName;

namespace {

// Flat test types whose free counts releases, to see that a handle dies exactly once.
int g_frees = 0;
void CountingFree(HKObject h) {
  g_frees++;
  KObjectDefaultFree(h);
}

const KType* NodeTypeOf();
const KType kNodeType = {L"GuiNode", KObjectTypeOf, K_FALSE, sizeof(KObjectHeader) + 8, 0, CountingFree, {}, nullptr, {}};
const KType kLeafType = {L"GuiLeaf", NodeTypeOf, K_FALSE, sizeof(KObjectHeader) + 8, 0, CountingFree, {}, nullptr, {}};
const KType* NodeTypeOf() { return &kNodeType; }
const KType* LeafTypeOf() { return &kLeafType; }

HKObject NewNode(const KType* type = NodeTypeOf(), HKObject owner = nullptr) {
  HKObject h = nullptr;
  EXPECT_EQ(KObjectCreate(type, &h), 0);
  h->Owner = owner;
  return h;
}

// Frees a handle whatever its owner says (the tests build owner chains by hand).
void ForceFree(HKObject h) {
  h->Owner = nullptr;
  KObjectFree(h);
}

class WxWrapper : public ::testing::Test {
 protected:
  void SetUp() override { g_frees = 0; }
};

TEST_F(WxWrapper, ConstructorChecksReleaseOnlyAClaimedHandle) {
  ExpectThrown(CatchWx([] { wxKObject w(nullptr, NodeTypeOf(), true); }), "wxKArgumentNullException", -11,
               "handle is NULL", "handle");
  HKObject node = NewNode();
  ExpectThrown(CatchWx([&] { wxKObject w(node, LeafTypeOf(), false); }), "wxKArgumentException", -10,
               "handle is not an instance of requiredType", "handle");
  EXPECT_EQ(g_frees, 0);
  ExpectThrown(CatchWx([&] { wxKObject w(node, LeafTypeOf(), true); }), "wxKArgumentException", -10,
               "handle is not an instance of requiredType", "handle");
  EXPECT_EQ(g_frees, 1);  // claimed, so released before the exception went on

  // A NULL required type stores anything without a look, NULL included.
  wxKObject anything(nullptr, nullptr, true);
  EXPECT_EQ(anything.GetHandle(), nullptr);
  EXPECT_EQ(anything.GetOwner(), nullptr);
  HKObject wrongType = NewNode();
  {
    wxKObject unchecked(wrongType, nullptr, false);
    EXPECT_EQ(unchecked.GetHandle(), wrongType);
  }
  KObjectFree(wrongType);
}

TEST_F(WxWrapper, ClaimedHandleDiesExactlyOnce) {
  HKObject h = NewNode(LeafTypeOf());
  {
    wxKObject w(h, wxKObject::nativeType, false);
    EXPECT_FALSE(w.IsClaimed());
    EXPECT_EQ(w.GetOwner(), nullptr);
  }
  EXPECT_EQ(g_frees, 0);
  {
    wxKObject w(h, NodeTypeOf(), false);  // a derived type passes its base's test
    w.Claim();
    ExpectThrown(CatchWx([&] { w.Claim(); }), "wxKInvalidOperationException", -7, "Handle is already claimed", "");
    EXPECT_TRUE(w.IsClaimed());
  }
  EXPECT_EQ(g_frees, 1);
}

TEST_F(WxWrapper, OwnerChainIsMirroredByDummies) {
  HKObject top = NewNode();  // self-owned, like a camera or a format descriptor
  top->Owner = top;
  HKObject middle = NewNode(NodeTypeOf(), top);
  HKObject leaf = NewNode(LeafTypeOf(), middle);
  {
    wxKObject w(leaf, LeafTypeOf(), true);
    wxKObject* d1 = w.GetOwner();
    ASSERT_TRUE(d1);
    EXPECT_EQ(ClassName(d1), "wxKDummyObject");
    EXPECT_TRUE(d1->IsDummy());
    EXPECT_FALSE(d1->IsClaimed());
    EXPECT_EQ(d1->GetHandle(), middle);
    wxKObject* d2 = d1->GetOwner();
    ASSERT_TRUE(d2);
    EXPECT_TRUE(d2->IsDummy());
    EXPECT_EQ(d2->GetHandle(), top);
    EXPECT_EQ(d2->GetOwner(), d2);  // points at itself and is deleted once
    EXPECT_FALSE(w.IsDummy());
  }
  // The claimed leaf has a native owner, so KObjectFree left it; no owner was freed.
  EXPECT_EQ(g_frees, 0);
  ForceFree(leaf);
  ForceFree(middle);
  ForceFree(top);
  EXPECT_EQ(g_frees, 3);
}

TEST_F(WxWrapper, SelfOwnedHandleMakesTheWrapperItsOwnOwner) {
  HKObject h = NewNode();
  h->Owner = h;
  {
    wxKObject w(h, NodeTypeOf(), true);
    EXPECT_EQ(w.GetOwner(), &w);
    w.SetOwner(&w);  // the only owner a self-owned handle accepts
    EXPECT_EQ(w.GetOwner(), &w);
  }
  EXPECT_EQ(g_frees, 0);  // KObjectFree ignores self-owned objects
  ForceFree(h);
}

TEST_F(WxWrapper, OwnerRelationIsCheckedAgainstTheNativeOwner) {
  HKObject owner = NewNode();
  HKObject owned = NewNode(NodeTypeOf(), owner);
  wxKObject ownerWrapper(owner, NodeTypeOf(), true);
  wxKObject stranger(NewNode(), NodeTypeOf(), true);
  wxKObject w(owned, NodeTypeOf(), false);
  wxKObject* dummy = w.GetOwner();
  ASSERT_TRUE(dummy && dummy->IsDummy());

  const char* notOwned = "The native KObject wrapped by this is not owned by native KObject wrapped by pValue";
  ExpectThrown(CatchWx([&] { w.SetOwner(&stranger); }), "wxKArgumentException", -10, notOwned, "pValue");
  ExpectThrown(CatchWx([&] { stranger.AddOwned(&w); }), "wxKArgumentException", -10, notOwned, "pValue");
  ExpectThrown(CatchWx([&] { w.SetOwner(nullptr); }), "wxKArgumentException", -10,
               "The native KObject wrapped by this has an owner and pValue is NULL", "pValue");
  EXPECT_EQ(w.GetOwner(), dummy);  // failures leave the owner as it was
  ExpectThrown(CatchWx([&] { ownerWrapper.AddOwned(nullptr); }), "wxKArgumentNullException", -11, "pObject is NULL",
               "pObject");

  ownerWrapper.AddOwned(&w);  // replaces (and deletes) the dummy
  EXPECT_EQ(w.GetOwner(), &ownerWrapper);
  ExpectThrown(CatchWx([&] { stranger.RemoveOwned(&w); }), "wxKArgumentException", -10,
               "The specified pObject is not owned by this KObject", "pObject");
  ownerWrapper.RemoveOwned(nullptr);
  ownerWrapper.RemoveOwned(&w);
  EXPECT_EQ(w.GetOwner(), nullptr);
  owned->Owner = nullptr;
  KObjectFree(owned);
}

TEST_F(WxWrapper, SetOwnerNullOnAnUnownedHandleDropsTheDummy) {
  HKObject owner = NewNode();
  HKObject h = NewNode(NodeTypeOf(), owner);
  wxKObject w(h, NodeTypeOf(), true);
  ASSERT_TRUE(w.GetOwner() && w.GetOwner()->IsDummy());
  h->Owner = nullptr;  // the native owner let go
  w.SetOwner(nullptr);
  EXPECT_EQ(w.GetOwner(), nullptr);
  KObjectFree(owner);
  EXPECT_EQ(g_frees, 1);
}

}  // namespace
