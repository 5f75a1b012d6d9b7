// The program's scenario on the real window under the virtual X server, as a person does
// it (the demonstration driver runs the same one): Learn on box.png and box_in_scene.png,
// outline the box, Next proposes its outline, Add to database as "box"; Recognize on the
// scene; a restart lists the model. Checked against the SIFT and RANSAC reference.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include <opencv2/imgcodecs.hpp>

#include "AlgodemoTour.h"
#include "MainWindowFixture.h"
#include "OBSampleApp.h"
#include "SiftReference.h"
#include "SqliteTool.h"
#include "TestData.h"

namespace {

using AlgoTest::MainWindowTest;

void ExpectNearReference(const std::vector<wxPoint>& outline, const std::vector<cv::Point2f>& reference,
                         const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(outline.size(), reference.size());
  for (size_t i = 0; i < outline.size(); i++)
    EXPECT_LT(std::hypot(outline[i].x - reference[i].x, outline[i].y - reference[i].y), 10.0) << "corner " << i;
}

TEST_F(MainWindowTest, LearnTheBoxStoreItRecognizeItAndFindItListedAfterARestart) {
  KTEST_REQUIRE_DATA(box, "box.png");
  KTEST_REQUIRE_DATA(scene, "box_in_scene.png");
  const TourPictures pictures{wxString::FromUTF8(box.c_str()), wxString::FromUTF8(scene.c_str()), false};
  OBSampleFrm* frame = Open();
  const std::string screens = std::string(std::getenv("KESTREL_SCREENS") ? std::getenv("KESTREL_SCREENS") : "screens");
  TourReport report = RunTour(frame, pictures, screens + "/algodemo-scenario", [this]() { return Open(); });
  for (const std::string& line : report.log) std::printf("  %s\n", line.c_str());
  ASSERT_EQ(report.failure, "");

  const std::vector<cv::Point2f> reference =
      KTest::SiftMappedCorners(cv::imread(box, cv::IMREAD_GRAYSCALE), cv::imread(scene, cv::IMREAD_GRAYSCALE));
  ASSERT_EQ(reference.size(), 4u);
  ExpectNearReference(report.proposedOutline, reference, "proposed outline");

  EXPECT_EQ(report.recognizeStatus, "Found 1 object(s)");
  ASSERT_EQ(report.labels.size(), 1u);
  EXPECT_TRUE(std::regex_match(std::string(report.labels[0].utf8_str()), std::regex("box \\([0-9]+\\)")))
      << report.labels[0];
  ASSERT_EQ(report.foundOutlines.size(), 1u);
  ExpectNearReference(report.foundOutlines[0], reference, "recognised outline");

  EXPECT_EQ(AlgoTest::Sqlite(DataFile("Orbiscan.db"), "SELECT TemplateId FROM Templates;"), "box\n");
  EXPECT_TRUE(report.listedAfterRestart);
  EXPECT_TRUE(report.checkedAfterRestart);

  ASSERT_EQ(report.shots.size(), 4u);
  for (const TourShot& shot : report.shots) {
    SCOPED_TRACE(shot.name);
    EXPECT_FALSE(shot.path.empty());
    if (shot.name != "4-restart") {
      EXPECT_TRUE(shot.pictureDrawn);
      EXPECT_TRUE(shot.outlineColourSeen);
    }
  }
  frame_ = report.frame;
}

}  // namespace
