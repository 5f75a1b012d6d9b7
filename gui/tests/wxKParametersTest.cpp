/*
 * Checks the typed parameter functions of the wrapper layer against a live engine object. Values
 * are written and read through a plain wxKObject, and the stored word is also read straight from
 * the native side, so a setter and getter that were wrong in the same way would still be noticed.
 * The fixture builds a new engine for each test, which keeps changed parameters from reaching the
 * next one. Refused calls must throw and leave the stored value as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KCore.h"
#include "OBEngineClass.h"
#include "WxCaught.h"
#include "wxKParameters.h"

using namespace Kestrel;
using Kestrel::Orbiscan::Internal::OBEngine;
using KGuiTest::CatchWx;
using KGuiTest::ParamName;

namespace {

const char kTypeMismatch[] = "The type of parameter specified by parameterId do not match with the specified type";

// An engine and a plain wrapper of it, as the programs' engine wrapper would hold it.
class WxEngineParameters : public ::testing::Test {
 protected:
  // The null required type skips the type check and false leaves the handle unclaimed, so the
  // engine is still the fixture's to free.
  void SetUp() override {
    engine_ = new OBEngine();
    wrapper_ = std::make_unique<wxKObject>(engine_->GetHandle(), nullptr, false);
  }
  // The wrapper goes first so that it never holds a freed handle. The engine is released through
  // KObjectFree, not with delete.
  void TearDown() override {
    wrapper_.reset();
    KObjectFree(engine_->GetHandle());
  }
  // Reads the stored value past the wrapper functions. It serves the bool and int32 ids, whose
  // values fit in one 32-bit word; a double would not. Starting from -1 keeps a read that stored
  // nothing from passing for a false or true bool.
  int32_t RawWord(uint16_t id) const {
    int32_t word = -1;
    EXPECT_EQ(KTypeGetParameter(OBEngineTypeOf(), engine_->GetHandle(), 0, id, &word), 0);
    return word;
  }

  OBEngine* engine_ = nullptr;
  std::unique_ptr<wxKObject> wrapper_;
};

TEST_F(WxEngineParameters, EveryEngineParameterRoundTripsWithItsType) {
  const wxKObject* w = wrapper_.get();
  for (uint16_t id : {50100, 50200}) {
    SCOPED_TRACE(id);
    // Writing the opposite of the current value makes the check independent of the default: if it
    // was true, false is written and the raw word must be 0.
    bool was = wxKGetBoolParameter(w, id);
    wxKSetBoolParameter(w, id, !was);
    EXPECT_EQ(wxKGetBoolParameter(w, id), !was);
    EXPECT_EQ(RawWord(id), was ? 0 : 1);
  }
  struct IntCase {
    uint16_t id;
    int32_t value;
  };
  for (const IntCase& c : {IntCase{50101, oblmHighProfileEx}, IntCase{50201, obrsLow}, IntCase{50202, obttAffine}}) {
    SCOPED_TRACE(c.id);
    wxKSetInt32Parameter(w, c.id, c.value);
    EXPECT_EQ(wxKGetInt32Parameter(w, c.id), c.value);
  }
  for (uint16_t id : {50102, 50203}) {
    SCOPED_TRACE(id);
    // 0.625 is 5/8 and has an exact binary form, so plain equality is enough.
    wxKSetDoubleParameter(w, id, 0.625);
    EXPECT_EQ(wxKGetDoubleParameter(w, id), 0.625);
  }
}

TEST_F(WxEngineParameters, BoolWordsAreOneWhenWrittenAndAnyNonZeroWhenRead) {
  wxKSetBoolParameter(wrapper_.get(), 50100, true);
  EXPECT_EQ(RawWord(50100), 1);
  // The wrapper's setter writes just 0 or 1, so a 2 has to be stored through the native call.
  const int32_t two = 2;
  ASSERT_EQ(KTypeSetParameter(OBEngineTypeOf(), engine_->GetHandle(), 0, 50100, &two), 0);
  ASSERT_EQ(RawWord(50100), 2);
  EXPECT_TRUE(wxKGetBoolParameter(wrapper_.get(), 50100));
}

TEST_F(WxEngineParameters, AWrongTypeOrUnknownIdReadsAndWritesNothing) {
  const wxKObject* w = wrapper_.get();
  // A known starting value, checked again after each refused call below.
  wxKSetInt32Parameter(w, 50101, oblmHighProfile);
  struct Case {
    const char* name;
    std::function<void()> call;
    int32_t code;
  };
  // A wrong type gives K_E_ARGUMENT with the fixed message, while an unknown id gives -100 and its
  // message is not compared.
  const Case cases[] = {
      {"bool read of int32", [&] { wxKGetBoolParameter(w, 50101); }, K_E_ARGUMENT},
      {"bool write of int32", [&] { wxKSetBoolParameter(w, 50101, false); }, K_E_ARGUMENT},
      {"double write of int32", [&] { wxKSetDoubleParameter(w, 50101, 0.0); }, K_E_ARGUMENT},
      {"uint32 read of int32", [&] { wxKGetUInt32Parameter(w, 50101); }, K_E_ARGUMENT},
      {"string write of int32", [&] { wxKSetStringParameter(w, 50101, "x"); }, K_E_ARGUMENT},
      {"unknown id", [&] { wxKSetInt32Parameter(w, 50999, 0); }, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KGuiTest::WxCaught e = CatchWx(c.call);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetCode(), c.code);
    if (c.code == K_E_ARGUMENT) {
      EXPECT_EQ(e->GetMessage(), kTypeMismatch);
      EXPECT_EQ(ParamName(e.get()), "");
    }
    EXPECT_EQ(RawWord(50101), oblmHighProfile);
  }
}

TEST_F(WxEngineParameters, TheGeneralFormsAgreeWithTheTypedOnes) {
  const wxKObject* w = wrapper_.get();
  HKType type = wxKGetObjectType(w);
  EXPECT_EQ(type, OBEngineTypeOf());
  const double threshold = 0.375;
  // Any result from 0 upwards counts as success here.
  EXPECT_GE(wxKSetParameter(type, w, 0, 50203, &threshold, kptDouble), 0);
  double read = 0;
  EXPECT_GE(wxKGetParameter(type, w, 0, 50203, &read), 0);
  EXPECT_EQ(read, threshold);
  EXPECT_EQ(wxKGetDoubleParameter(w, 50203), threshold);
  // The setter checks the type as the typed forms do; the checker alone says the same.
  KGuiTest::WxCaught e = CatchWx([&] { wxKSetParameter(type, w, 0, 50203, &threshold, kptInt32); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetMessage(), kTypeMismatch);
  EXPECT_TRUE(CatchWx([&] { wxKCheckParameterType(type, 0, 50101, kptDouble); }));
  EXPECT_FALSE(CatchWx([&] { wxKCheckParameterType(type, 0, 50101, kptInt32); }));
}

}  // namespace
