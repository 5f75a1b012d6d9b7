// Camera objects through the test driver: capture states, frames and their mirroring,
// video formats, ids, and the argument checks every camera call shares.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "DriverSandbox.h"
#include "KError.h"
#include "KImage.h"
#include "../../core/tests/LastError.h"

using namespace DevicesTest;
using ::testing::ElementsAre;

namespace {

// Runs the camera calls against a test driver whose behaviour is written as a plan: entry lines
// give the code a driver function returns, and further lines give frames, formats and error text.
// A test passes its plan to Open, which starts the manager and returns the camera with an empty
// log; the test then compares returned codes, error records and logged driver calls. Because a
// plan counts only for the manager start that follows it, a test that needs a second plan releases
// the manager first. This plan is the common base: a camera that starts, stops and delivers 5 by 3
// frames.
const char kCapturePlan[] =
    "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nframe 5 3\n";

class CameraTest : public ::testing::Test {
 protected:
  // The cameras come from the manager and are not freed by the tests; releasing it here also
  // covers a test that stopped early at a failed ASSERT.
  void TearDown() override { ReleaseManager(); }

  // One camera described by `plan` (lines after "camera Cam").
  HKObject Open(const std::string& plan) {
    // Puts the camera line first so that the plan's lines belong to camera 0. The checks in this
    // helper are EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failure the caller may get a null handle.
    sandbox_.Configure("camera Cam\n" + plan);
    sandbox_.Install("VcdA.so");
    EXPECT_EQ(CameraManInitialize(), K_OK);
    HKObject hCamera = nullptr;
    EXPECT_EQ(CameraManGetCamera(0, &hCamera), K_OK);
    // The tests compare the whole log, so what opening the camera wrote must go.
    sandbox_.ClearLog();
    return hCamera;
  }

  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    // Keeps what follows the first ": " of a log line, for example "StartCapturing"; a line is
    // expected to contain that separator.
    for (const std::string& line : sandbox_.Log()) calls.push_back(line.substr(line.find(": ") + 2));
    return calls;
  }

  DriverSandbox sandbox_;
};

TEST_F(CameraTest, StartsAndStopsThroughTheDriver) {
  HKObject hCamera = Open(kCapturePlan);
  // Neither K_TRUE nor K_FALSE, so the check below also proves that the output was written.
  KBool capturing = -1;
  ASSERT_EQ(CameraIsCapturing(hCamera, &capturing), K_OK);
  EXPECT_EQ(capturing, K_FALSE);

  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
  EXPECT_TRUE(Calls().empty()) << "an idle camera is not stopped again";

  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  // The host refuses the second start by itself: the log at the end of the test holds a single
  // StartCapturing.
  EXPECT_FAILS(CameraStartCapturing(hCamera), K_E_INVALID_OPERATION, KErrorDefaultMessage(K_E_INVALID_OPERATION), L"");
  ASSERT_EQ(CameraIsCapturing(hCamera, &capturing), K_OK);
  EXPECT_EQ(capturing, K_TRUE);
  ASSERT_EQ(CameraStopCapturing(hCamera), K_OK);
  ASSERT_EQ(CameraIsCapturing(hCamera, &capturing), K_OK);
  EXPECT_EQ(capturing, K_FALSE);
  EXPECT_THAT(Calls(), ElementsAre("StartCapturing", "StopCapturing"));
}

// Each driver keeps its own error records; the host asks the camera's module for the
// text of the failure it just reported, so callers see the driver's code and words.
TEST_F(CameraTest, ReportsDriverFailuresWithTheDriversCodeAndText) {
  // Each call brings the camera to the state its failure needs and returns only the result of the
  // failing step, so one loop can check code and text for all of them.
  struct Case {
    const char* name;
    const char* plan;
    std::function<KResult(HKObject)> call;
    KResult code;
  } cases[] = {
      {"start", "entry StartCapturing -14\n", [](HKObject h) { return CameraStartCapturing(h); }, K_E_IO},
      {"stop", "entry StartCapturing 0\nentry StopCapturing -5\n",
       [](HKObject h) {
         // Stopping an idle camera would succeed without asking the driver, so the capture has to
         // run before the driver's -5 can appear.
         EXPECT_EQ(CameraStartCapturing(h), K_OK);
         return CameraStopCapturing(h);
       },
       K_E_NOT_IMPLEMENTED},
      {"frame", "entry StartCapturing 0\nentry GetFrame -90\n",
       [](HKObject h) {
         EXPECT_EQ(CameraStartCapturing(h), K_OK);
         HKObject hImage = nullptr;
         KResult r = CameraGetFrame(h, &hImage);
         // A failed fetch must not hand out an image the caller would have to free.
         EXPECT_EQ(hImage, nullptr);
         return r;
       },
       K_E_EXTERNAL},
      {"parameter", "entry GetGain -1\n",
       [](HKObject h) {
         // Reads through the parameter table instead of a camera function, to show that the
         // driver's code and text survive that route too.
         int32_t gain = 0;
         return KObjectGetParameter(h, CAMERA_PARAM_GAIN, &gain);
       },
       K_E_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKObject hCamera = Open(std::string(c.plan) + "errortext the driver's own words\n");
    EXPECT_FAILS(c.call(hCamera), c.code, L"the driver's own words", L"");
    // The next Open writes another plan, which takes effect only when the manager starts anew.
    ReleaseManager();
  }
  // Without a text of its own the driver's failure reads as its code's.
  HKObject hCamera = Open("entry StartCapturing -14\n");
  EXPECT_FAILS(CameraStartCapturing(hCamera), K_E_IO, KErrorDefaultMessage(K_E_IO), L"");
  KBool capturing = -1;
  ASSERT_EQ(CameraIsCapturing(hCamera, &capturing), K_OK);
  EXPECT_EQ(capturing, K_FALSE) << "a failed start leaves the camera idle";
}

TEST_F(CameraTest, StopFailureLeavesTheCameraIdle) {
  HKObject hCamera = Open("entry StartCapturing 0\nentry StopCapturing -5\nerrortext driver text\n");
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  // The driver's failure is reported, yet the camera counts as stopped afterwards. The caller
  // learns of the error but is not left with a capture it cannot end.
  EXPECT_FAILS(CameraStopCapturing(hCamera), K_E_NOT_IMPLEMENTED, L"driver text", L"");
  KBool capturing = -1;
  ASSERT_EQ(CameraIsCapturing(hCamera, &capturing), K_OK);
  EXPECT_EQ(capturing, K_FALSE);
}

TEST_F(CameraTest, EntriesTheDriverDoesNotOfferAreNotSupported) {
  HKObject hCamera = Open("");
  const std::wstring notSupported = KErrorDefaultMessage(K_E_NOT_SUPPORTED);
  HKObject hImage = nullptr;
  int32_t value = 0;
  EXPECT_FAILS(CameraStartCapturing(hCamera), K_E_NOT_SUPPORTED, notSupported, L"");
  // The missing entry is noticed before the idle state: with a StopCapturing entry, the same call
  // on an idle camera returns K_OK.
  EXPECT_FAILS(CameraStopCapturing(hCamera), K_E_NOT_SUPPORTED, notSupported, L"");
  // Here too the missing entry comes first; with a GetFrame entry, an idle camera answers
  // K_E_INVALID_OPERATION.
  EXPECT_FAILS(CameraGetFrame(hCamera, &hImage), K_E_NOT_SUPPORTED, notSupported, L"");
  // The seven getters share one signature, so a table of function pointers covers them; the three
  // setters below differ only in taking a const value.
  KResult (*getters[])(HCamera, int32_t*) = {CameraGetAutomaticSettings, CameraGetGain, CameraGetGainMin,
                                             CameraGetGainMax, CameraGetExposure, CameraGetExposureMin,
                                             CameraGetExposureMax};
  for (auto get : getters) EXPECT_FAILS(get(hCamera, &value), K_E_NOT_SUPPORTED, notSupported, L"");
  KResult (*setters[])(HCamera, const int32_t*) = {CameraSetAutomaticSettings, CameraSetGain, CameraSetExposure};
  for (auto set : setters) EXPECT_FAILS(set(hCamera, &value), K_E_NOT_SUPPORTED, notSupported, L"");
  EXPECT_EQ(KObjectGetParameter(hCamera, CAMERA_PARAM_GAIN, &value), K_E_NOT_SUPPORTED);
}

TEST_F(CameraTest, ChecksItsArgumentsInOrder) {
  HKObject hCamera = Open(kCapturePlan);
  HKObject hImage = nullptr;
  // A valid object of another type. It gets past the null check and so reaches the type check,
  // which a made-up pointer could not do without risk.
  ASSERT_EQ(KImageCreate(kpfRgb, 2, 2, 0, 0, 0, &hImage), K_OK);
  KBool flag = 0;
  CameraVideoFormat format = {};
  KChar id[8];
  struct Call {
    const char* name;
    std::function<KResult(HKObject)> call;
  } calls[] = {
      {"CameraStartCapturing", [](HKObject h) { return CameraStartCapturing(h); }},
      {"CameraStopCapturing", [](HKObject h) { return CameraStopCapturing(h); }},
      {"CameraIsCapturing", [&](HKObject h) { return CameraIsCapturing(h, &flag); }},
      {"CameraGetFrame", [&](HKObject h) { return CameraGetFrame(h, &hImage); }},
      {"CameraGetVideoFormats", [](HKObject h) { return CameraGetVideoFormats(h, nullptr); }},
      {"CameraGetCurrentVideoFormat", [&](HKObject h) { return CameraGetCurrentVideoFormat(h, &format); }},
      {"CameraSetCurrentVideoFormat", [&](HKObject h) { return CameraSetCurrentVideoFormat(h, &format); }},
      {"CameraGetIdW", [&](HKObject h) { return CameraGetIdW(h, id); }},
      {"CameraGetIdA", [](HKObject h) { return CameraGetIdA(h, nullptr); }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILS(c.call(nullptr), K_E_ARGUMENT_NULL, L"hCamera is NULL", L"hCamera");
    // hImage is also the output of the CameraGetFrame row. A rejected handle must leave that
    // output untouched, or the later rows would pass null and get the other error.
    EXPECT_FAILS(c.call(hImage), K_E_ARGUMENT, L"hCamera type is not the one that is expected", L"hCamera");
  }
  EXPECT_FAILS(CameraIsCapturing(hCamera, nullptr), K_E_ARGUMENT_NULL, L"pValue is NULL", L"pValue");
  // The camera is idle here, so the missing output is reported before the missing capture.
  EXPECT_FAILS(CameraGetFrame(hCamera, nullptr), K_E_ARGUMENT_NULL, L"pHImage is NULL", L"pHImage");
  EXPECT_FAILS(CameraGetCurrentVideoFormat(hCamera, nullptr), K_E_ARGUMENT_NULL, L"pVideoFormat is NULL",
               L"pVideoFormat");
  EXPECT_FAILS(CameraSetCurrentVideoFormat(hCamera, nullptr), K_E_ARGUMENT_NULL, L"pVideoFormat is NULL",
               L"pVideoFormat");
  EXPECT_FAILS(CameraCreate(nullptr), K_E_ARGUMENT_NULL, L"ppCamera is NULL", L"ppCamera");
  // The image was created by the test, so the test frees it.
  KObjectFree(hImage);
}

// ---- frames ----

struct FramePixels {
  // The pixels are borrowed from the image and are valid only until it is freed.
  uint32_t width = 0, height = 0, stride = 0;
  const uint8_t* pixels = nullptr;
  // Three bytes per pixel, with rows a stride apart; the stride is taken from the image because
  // rows may be padded. Pixel (4, 2) lies at 2 * stride + 12.
  const uint8_t* At(uint32_t x, uint32_t y) const { return pixels + y * stride + x * 3; }
};

// Reads the image record directly, without a copy. Only plane 0 is used, as the three bytes of a
// pixel lie next to each other there.
FramePixels Pixels(HKObject hImage) {
  const KImage* image = reinterpret_cast<const KImage*>(hImage);
  return {image->Width, image->Height, image->Stride, static_cast<const uint8_t*>(image->Planes[0])};
}

// The KBool flags are what the camera is given, the bool pair is what the pixels must show; the
// two are stated separately so that a mix-up of the axes fails.
struct Mirroring {
  const char* name;
  KBool horizontal, vertical;
  bool flipsX, flipsY;
};

// Joins the camera fixture with the parameter interface, so a test can use both Open and GetParam.
class CameraMirrorTest : public CameraTest, public ::testing::WithParamInterface<Mirroring> {};

TEST_P(CameraMirrorTest, FlipsEveryDeliveredFrame) {
  const Mirroring& m = GetParam();
  HKObject hCamera = Open(kCapturePlan);
  // One flag is set before the start and the other after it, so both ways of setting are covered
  // in every run.
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_MIRROR_HORIZONTAL, &m.horizontal), K_OK);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  // Changeable while capturing: it applies from the next frame on.
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_MIRROR_VERTICAL, &m.vertical), K_OK);
  // Two frames, because a flip applied only to the first, or undone by the second, would pass with
  // one. The number also matches the driver's frame count, which starts at 1.
  for (uint8_t number = 1; number <= 2; number++) {
    HKObject hImage = nullptr;
    ASSERT_EQ(CameraGetFrame(hCamera, &hImage), K_OK);
    ASSERT_NE(hImage, nullptr);
    ASSERT_TRUE(KObjectIsOfType(KImageTypeOf(), hImage)) << "an image of the host's own library";
    FramePixels f = Pixels(hImage);
    ASSERT_EQ(f.width, 5u);
    ASSERT_EQ(f.height, 3u);
    for (uint32_t y = 0; y < f.height; y++)
      for (uint32_t x = 0; x < f.width; x++) {
        // Finds the source pixel that should have landed at (x, y). With both flips on a 5 by 3
        // frame, (0, 0) comes from (4, 2) and (4, 2) from (0, 0).
        uint32_t sx = m.flipsX ? f.width - 1 - x : x, sy = m.flipsY ? f.height - 1 - y : y;
        const uint8_t* p = f.At(x, y);
        // The driver writes the source column into the first byte and the source row into the
        // second, so a pixel tells where it came from.
        ASSERT_EQ(p[0], sx) << x << "," << y;
        ASSERT_EQ(p[1], sy) << x << "," << y;
        // The third byte carries the frame number at the source's origin and 0 elsewhere, so the
        // number moves with the flip: after a half turn it is at (4, 2).
        ASSERT_EQ(p[2], sx == 0 && sy == 0 ? number : 0) << x << "," << y;
      }
    // A delivered image belongs to the caller.
    KObjectFree(hImage);
  }
}

// The last argument turns the names into test name suffixes, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Flags, CameraMirrorTest,
                         ::testing::Values(Mirroring{"None", 0, 0, false, false},
                                           Mirroring{"Horizontal", 1, 0, true, false},
                                           Mirroring{"Vertical", 0, 1, false, true},
                                           Mirroring{"HalfTurn", 1, 1, true, true}),
                         [](const ::testing::TestParamInfo<Mirroring>& info) { return std::string(info.param.name); });

TEST_F(CameraTest, GetFrameNeedsACapture) {
  HKObject hCamera = Open(kCapturePlan);
  HKObject hImage = nullptr;
  // The plan offers GetFrame, so the refusal can only come from the capture state.
  EXPECT_FAILS(CameraGetFrame(hCamera, &hImage), K_E_INVALID_OPERATION, L"Capturing is not started", L"");
}

TEST_F(CameraTest, ASuccessWithoutAFrameGivesNoImageAndNoFlip) {
  HKObject hCamera = Open(std::string(kCapturePlan) + "noframe\n");
  // Mirroring is switched on so that the flip step would run if the missing image did not prevent
  // it.
  KBool on = K_TRUE;
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_MIRROR_HORIZONTAL, &on), K_OK);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  // A non-null marker, never used as an object: finding nullptr afterwards proves that the call
  // cleared the output.
  HKObject hImage = reinterpret_cast<HKObject>(1);
  EXPECT_EQ(CameraGetFrame(hCamera, &hImage), K_OK);
  EXPECT_EQ(hImage, nullptr);
  EXPECT_EQ(KErrorGetLast(), nullptr);
}

// ---- video formats ----

TEST_F(CameraTest, ListsItsVideoFormats) {
  HKObject hCamera = Open("format 640 480 30\nformat 320 240 15\nformat 320 240 30\n");
  // Without an array the call only returns the count, 3, from which a caller can size the array
  // for the second call.
  EXPECT_EQ(CameraGetVideoFormats(hCamera, nullptr), 3);
  CameraVideoFormat formats[4] = {};
  EXPECT_EQ(CameraGetVideoFormats(hCamera, formats), 3);
  // The formats keep the order of the plan, so index 1 is 320 by 240 at 15, ahead of the same size
  // at 30.
  EXPECT_EQ(formats[1].Width, 320);
  EXPECT_EQ(formats[1].Height, 240);
  EXPECT_EQ(formats[1].FrameRate, 15.0f);
  EXPECT_EQ(formats[2].FrameRate, 30.0f);
}

TEST_F(CameraTest, SelectsOnlyOfferedFormatsAndSkipsTheCurrentOne) {
  HKObject hCamera = Open(std::string(kCapturePlan) +
                          "entry ApplyVideoFormat 0\nformat 640 480 30\nformat 640 480 15\ncurrent 640 480 30\n");
  // The rows build on each other. The third needs a driver call only because the second made 15
  // the current rate; reordering them changes what applied must say.
  struct Selection {
    CameraVideoFormat format;
    KResult result;
    const char* applied;  // the driver's call, or nullptr when it is not called
  } selections[] = {
      {{640, 480, 30.0f}, K_OK, nullptr},  // already current
      {{640, 480, 15.0f}, K_OK, "ApplyVideoFormat 640 480 15"},
      {{640, 480, 30.0f}, K_OK, "ApplyVideoFormat 640 480 30"},
      {{640, 480, 25.0f}, K_E_NOT_SUPPORTED, nullptr},
      {{480, 640, 30.0f}, K_E_NOT_SUPPORTED, nullptr},
  };
  for (const Selection& s : selections) {
    // Log and error are emptied for every row, so neither a call nor a message of an earlier
    // selection can count for this one.
    sandbox_.ClearLog();
    KErrorClear();
    EXPECT_EQ(CameraSetCurrentVideoFormat(hCamera, &s.format), s.result);
    if (s.result == K_E_NOT_SUPPORTED) {
      EXPECT_EQ(KTestError::Message(),
                L"Selecting a video format that is not present in available video formats is not supported");
    }
    if (s.applied) {
      EXPECT_THAT(Calls(), ElementsAre(s.applied));
    } else {
      EXPECT_TRUE(Calls().empty());
    }
  }
  CameraVideoFormat current = {};
  ASSERT_EQ(CameraGetCurrentVideoFormat(hCamera, &current), K_OK);
  // The last two selections were refused, so the rate is still the 30 that the third row applied.
  EXPECT_EQ(current.FrameRate, 30.0f);

  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  // An offered format that is not the current one, which leaves the running capture as the only
  // reason to refuse it.
  CameraVideoFormat other = {640, 480, 15.0f};
  EXPECT_FAILS(CameraSetCurrentVideoFormat(hCamera, &other), K_E_INVALID_OPERATION,
               L"Cannot change camera video format while capturing", L"");
}

TEST_F(CameraTest, ComparesFormatsBitForBit) {
  HKObject hCamera = Open("entry ApplyVideoFormat 0\nformat -1 -1 -1\nformat 8 8 0\nformat 8 8 nan\ncurrent 8 8 nan\n");
  // A NaN rate is never the current one: the driver is told again.
  CameraVideoFormat withNan = {8, 8, std::numeric_limits<float>::quiet_NaN()};
  // Two comparisons meet here. The search through the offered formats goes by bytes and finds the
  // NaN entry, while the test for the current format compares numbers, where NaN differs even from
  // itself.
  EXPECT_EQ(CameraSetCurrentVideoFormat(hCamera, &withNan), K_OK);
  EXPECT_EQ(Calls().size(), 1u);
  // -0.0 equals 0.0 as a number, but not as the record's bytes.
  CameraVideoFormat negativeZero = {8, 8, -0.0f};
  EXPECT_EQ(CameraSetCurrentVideoFormat(hCamera, &negativeZero), K_E_NOT_SUPPORTED);
  // An IP camera's "unknown" mode is a format like any other.
  CameraVideoFormat unknown = {-1, -1, -1.0f};
  EXPECT_EQ(CameraSetCurrentVideoFormat(hCamera, &unknown), K_OK);
  CameraVideoFormat current = {};
  ASSERT_EQ(CameraGetCurrentVideoFormat(hCamera, &current), K_OK);
  EXPECT_EQ(current.Width, -1);
  EXPECT_EQ(current.FrameRate, -1.0f);
}

TEST_F(CameraTest, KeepsAFormatTheDriverRefused) {
  HKObject hCamera = Open("entry ApplyVideoFormat -6\nformat 640 480 30\nformat 320 240 30\n");
  CameraVideoFormat small = {320, 240, 30.0f};
  // The format is in the list, so the -6 comes from the driver; the default message, not the one
  // about available formats, confirms it.
  EXPECT_FAILS(CameraSetCurrentVideoFormat(hCamera, &small), K_E_NOT_SUPPORTED,
               KErrorDefaultMessage(K_E_NOT_SUPPORTED), L"");
  CameraVideoFormat current = {};
  ASSERT_EQ(CameraGetCurrentVideoFormat(hCamera, &current), K_OK);
  // The host's current format is the requested one in spite of the refusal. The plan has no
  // RefreshVideoFormat entry, so this is the host's own record and not an answer from the driver.
  EXPECT_EQ(current.Width, 320);
}

TEST_F(CameraTest, RefreshesTheCurrentFormatFromTheDriver) {
  HKObject hCamera = Open("entry RefreshVideoFormat 0\ncurrent 1 2 3\n");
  CameraVideoFormat current = {};
  // With a RefreshVideoFormat entry the driver is asked before the answer is given, as the log
  // below shows. The plan lists no formats, so the current one need not be among those offered.
  ASSERT_EQ(CameraGetCurrentVideoFormat(hCamera, &current), K_OK);
  EXPECT_EQ(current.Width, 1);
  EXPECT_EQ(current.Height, 2);
  EXPECT_EQ(current.FrameRate, 3.0f);
  EXPECT_THAT(Calls(), ElementsAre("RefreshVideoFormat"));
  ReleaseManager();

  hCamera = Open("entry RefreshVideoFormat -14\n");
  // A failed refresh fails the whole call; the last known format is not passed off as a success.
  EXPECT_EQ(CameraGetCurrentVideoFormat(hCamera, &current), K_E_IO);
}

TEST_F(CameraTest, GivesItsIdInBothEncodings) {
  // Written without Open, which fixes the name to "Cam"; a name with a character outside ASCII is
  // needed to tell the two encodings apart.
  sandbox_.Configure("camera K\xc3\xa4mera\n");
  sandbox_.Install("VcdA.so");
  ASSERT_EQ(CameraManInitialize(), K_OK);
  HKObject hCamera = nullptr;
  ASSERT_EQ(CameraManGetCamera(0, &hCamera), K_OK);
  EXPECT_EQ(CameraGetIdW(hCamera, nullptr), 10);
  EXPECT_EQ(IdOf(hCamera), L"[0] K\u00e4mera");
  ASSERT_EQ(CameraGetIdA(hCamera, nullptr), 11);
  // Eleven bytes and the terminator.
  char narrow[12];
  EXPECT_EQ(CameraGetIdA(hCamera, narrow), 11);
  EXPECT_STREQ(narrow, "[0] K\xc3\xa4mera");
}

}  // namespace
