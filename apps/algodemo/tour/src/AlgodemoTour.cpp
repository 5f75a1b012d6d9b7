/*
 * Plays the tour on the live window with simulated clicks and keys, and gathers what it sees into
 * one report. Learning runs first because recognition needs the record it stores, and the restart
 * comes last because it replaces the window that the other steps use. A step that can't go on
 * records its failure and returns false, which stops the steps after it. Weaker results, such as a
 * missing outline colour or an unlisted model, are just written into the report for the caller to
 * judge. Image pixels are turned into screen points both for clicking and for probing the
 * screenshots.
 */
#include "AlgodemoTour.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "Choosers.h"
#include "OBSampleFrm.h"
#include "OBView.h"
#include "Options.h"
#include "ShapeList.h"
#include "TourDriving.h"

namespace {

// Milliseconds allowed for one wait; a wait ends as soon as its condition holds.
const int kStepTimeout = 30000;

wxArrayString Files(std::initializer_list<wxString> paths) {
  wxArrayString files;
  for (const wxString& path : paths) files.Add(path);
  return files;
}

// Holds the state of one run: the current window, the inputs and the report that the steps fill as
// they go.
class TourRun {
 public:
  TourRun(OBSampleFrm* frame, const TourPictures& pictures, const std::string& screensDir)
      : frame_(frame), pictures_(pictures), screensDir_(screensDir) {}

  // Returns false so that a step can record its failure and leave in one statement.
  bool Fail(const std::string& what) {
    report_.failure = what;
    report_.log.push_back("FAILED: " + what);
    return false;
  }
  void Log(const std::string& line) { report_.log.push_back(line); }

  wxString Status(int field) const { return frame_->GetStatusBar()->GetStatusText(field); }

  // The view's window point of an image pixel, on the screen.
  wxPoint ScreenPointOf(const wxPoint& pixel) const {
    // Image pixel to view point to screen point. Adding half the zoom aims at the middle of the
    // enlarged pixel: at zoom 2, pixel 5 covers offsets 10 and 11, and 5 * 2 + 1 gives 11. The
    // view is asked afresh on each call, so a change of zoom or position between clicks is
    // followed.
    OBView* view = frame_->GetView();
    const wxRect image = view->GetImageRect();
    const double zoom = view->GetZoom();
    return view->ClientToScreen(wxPoint(image.x + static_cast<int>(pixel.x * zoom + zoom / 2),
                                        image.y + static_cast<int>(pixel.y * zoom + zoom / 2)));
  }

  // Chooses `files` in the next file dialog and presses a main-toolbar button.
  bool StartMode(int button, const wxArrayString& files, const wxString& titleEnd) {
    // The chooser has to be in place before the click that asks for files. It holds its own copy
    // of the list.
    SetFileChooser([files](const FileRequest&, wxArrayString* paths) {
      *paths = files;
      return true;
    });
    frame_->GetSourceChoice()->SetSelection(0);
    Tour::ClickWindow(frame_->GetMainToolbar()->FindWindow(button));
    // The window title is the sign that the mode was entered; a timeout gives false.
    const bool entered = Tour::PumpUntil([&]() { return frame_->GetTitle().EndsWith(titleEnd); }, kStepTimeout);
    // Removed after a timeout too, so that a later file request isn't answered with these paths.
    SetFileChooser(nullptr);
    Tour::Pump(300);
    return entered;
  }

  // Saves a screenshot of the window and probes it for the picture and for the colours of
  // `outlines`. A poor result doesn't stop the tour; it shows in the log and in the shot's flags.
  TourShot Shoot(const std::string& name, const std::vector<std::vector<wxPoint>>& outlines) {
    TourShot shot;
    shot.name = name;
    Tour::Pump(300);
    const wxRect frameRect = frame_->GetScreenRect();
    shot.path = screensDir_ + "/" + name + ".png";
    wxImage screen = Tour::GrabScreen(frameRect, shot.path);
    // A failed grab still adds a shot, with an empty path and both flags false.
    if (!screen.IsOk()) {
      shot.path.clear();
      Log(name + ": screenshot failed");
      report_.shots.push_back(shot);
      return shot;
    }
    OBView* view = frame_->GetView();
    // Just the part of the image inside the view's client area can be on the screen.
    wxRect picture = view->GetImageRect().Intersect(wxRect(view->GetClientSize()));
    // From view to screenshot coordinates: a corner at (130, 210) on the screen, with the window
    // at (100, 50), lies at (30, 160) in the screenshot.
    picture.SetPosition(view->ClientToScreen(picture.GetPosition()) - frameRect.GetPosition());
    shot.pictureDrawn = AnyPixel(screen, picture, [](unsigned char r, unsigned char g, unsigned char b) {
      return r > 24 || g > 24 || b > 24;
    });
    // One outline found is enough to set the flag.
    for (const auto& outline : outlines) shot.outlineColourSeen |= OutlineColourOnScreen(screen, frameRect, outline);
    Log(name + ": " + (shot.path.empty() ? "screenshot failed" : shot.path) +
        (shot.pictureDrawn ? ", picture drawn" : ", NO picture") +
        (shot.outlineColourSeen ? ", outline drawn" : ", no outline colour"));
    report_.shots.push_back(shot);
    return shot;
  }

  template <typename Test>
  static bool AnyPixel(const wxImage& screen, const wxRect& rect, Test test) {
    // Clipping keeps the pixel reads inside the image; a rectangle wholly outside it becomes empty
    // and gives false.
    const wxRect inside = rect.Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
    for (int y = inside.GetTop(); y <= inside.GetBottom(); y++)
      for (int x = inside.GetLeft(); x <= inside.GetRight(); x++)
        if (test(screen.GetRed(x, y), screen.GetGreen(x, y), screen.GetBlue(x, y))) return true;
    return false;
  }

  // Looks along each edge, a few pixels either side, for the active or inactive colour.
  bool OutlineColourOnScreen(const wxImage& screen, const wxRect& frameRect, const std::vector<wxPoint>& outline) {
    const wxColour colours[] = {g_options.ActiveShapeColor, g_options.InactiveShapeColor};
    // Each channel may be up to 47 off, which leaves room for blended line edges.
    auto isShapeColour = [&](unsigned char r, unsigned char g, unsigned char b) {
      for (const wxColour& colour : colours)
        if (std::abs(r - colour.Red()) < 48 && std::abs(g - colour.Green()) < 48 && std::abs(b - colour.Blue()) < 48)
          return true;
      return false;
    };
    // Nine samples per edge, at tenths of its length and without the corners; the modulo adds the
    // edge from the last point back to the first. Four corners give 36 samples, so at least 19
    // must hit. An empty outline gives 0 > 0, which is false.
    int hits = 0;
    for (size_t i = 0; i < outline.size(); i++) {
      const wxPoint a = outline[i], b = outline[(i + 1) % outline.size()];
      for (int step = 1; step < 10; step++) {
        const wxPoint pixel(a.x + (b.x - a.x) * step / 10, a.y + (b.y - a.y) * step / 10);
        const wxPoint at = ScreenPointOf(pixel) - frameRect.GetPosition();
        // A square of 7 x 7 screen pixels round the sample absorbs rounding in the zoomed
        // position.
        if (AnyPixel(screen, wxRect(at.x - 3, at.y - 3, 7, 7), isShapeColour)) hits++;
      }
    }
    // Most of the edge samples, not a stray pixel of the picture.
    return hits * 2 > static_cast<int>(outline.size()) * 9;
  }

  // Copies the points, so the result doesn't depend on the shapes living on; a null list gives no
  // outlines.
  static std::vector<std::vector<wxPoint>> Outlines(ShapeList* shapes) {
    std::vector<std::vector<wxPoint>> outlines;
    if (shapes)
      for (const auto& item : shapes->Items) outlines.push_back(item->GetPoints());
    return outlines;
  }

  // Outlines the object, checks the proposal on the scene and stores the model. Report fields
  // filled before a failure keep their values.
  bool Learn() {
    if (!StartMode(OBSampleFrm::ID_LEARN_BUTTON, Files({pictures_.model, pictures_.scene}), " - Learn"))
      return Fail("Learn did not start on the two pictures");
    Log("Learn: " + std::string(Status(1).utf8_str()));
    wxImage model(pictures_.model);
    const int inset = 5;
    // Corners in image pixels, in order round the object. For a 200 x 150 picture they are (5, 5),
    // (194, 5), (194, 144) and (5, 144).
    report_.drawnOutline = {wxPoint(inset, inset), wxPoint(model.GetWidth() - 1 - inset, inset),
                            wxPoint(model.GetWidth() - 1 - inset, model.GetHeight() - 1 - inset),
                            wxPoint(inset, model.GetHeight() - 1 - inset)};
    // One click per corner, then one beside the first point closes the outline.
    for (const wxPoint& corner : report_.drawnOutline) Tour::ClickAtScreen(ScreenPointOf(corner));
    // The offset is added after the conversion, so it is two screen pixels at any zoom.
    Tour::ClickAtScreen(ScreenPointOf(report_.drawnOutline[0]) + wxPoint(2, 2));
    ShapeList* drawn = frame_->GetView()->GetShapes();
    if (!drawn || drawn->Items.size() != 1) return Fail("the shape tool did not close one outline on the object");
    Shoot("1-learn-outline", Outlines(drawn));

    Tour::ChooseMenuItem(frame_, 'n', 'n');  // Navigation > Next
    // Index 1 is the second file given to Learn, the scene. The shape list is awaited as well
    // because it is dereferenced next.
    if (!Tour::PumpUntil([&]() { return frame_->GetCurrentIndex() == 1 && frame_->GetView()->GetShapes(); },
                         kStepTimeout))
      return Fail("Next did not show the scene");
    ShapeList* proposed = frame_->GetView()->GetShapes();
    if (proposed->Items.empty()) return Fail("no outline was proposed on the scene");
    // The report keeps the first proposal, while the screenshot is probed for all of them.
    report_.proposedOutline = proposed->Items.front()->GetPoints();
    Log("Next: " + std::string(Status(1).utf8_str()) + ", " + std::to_string(proposed->Items.size()) +
        " proposed outline(s)");
    Shoot("2-learn-proposal", Outlines(proposed));

    // Must exist before the command runs, since it answers the name dialog which that command
    // opens.
    Tour::DialogAnswerer name([](wxDialog* dialog) { Tour::EnterTextAndConfirm(dialog, "box"); });
    frame_->ProcessCommand(OBSampleFrm::ID_ADD_TO_DATABASE);
    if (!Tour::PumpUntil([&]() { return !frame_->GetTask(); }, kStepTimeout))
      return Fail("Add to database did not end learning");
    report_.storedRecords = frame_->GetDatabase().Records.size();
    // Exactly one record is expected, so a database holding others as well fails here too.
    if (report_.storedRecords != 1) return Fail("the model was not stored");
    Log("Add to database: stored \"" + std::string(frame_->GetDatabase().Records[0]->TemplateId.utf8_str()) + "\"");
    return true;
  }

  // Finding nothing isn't a failure here: labels and outlines stay empty. Both are filled in the
  // order of the view's shapes, so equal indexes belong together.
  bool Recognize() {
    if (!StartMode(OBSampleFrm::ID_RECOGNIZE_BUTTON, Files({pictures_.scene}), " - Recognize"))
      return Fail("Recognize did not start on the scene");
    report_.recognizeStatus = Status(0);
    ShapeList* found = frame_->GetView()->GetShapes();
    report_.foundOutlines = Outlines(found);
    if (found)
      for (const auto& item : found->Items) report_.labels.push_back(item->Label);
    std::string labels;
    for (const wxString& label : report_.labels) labels += " \"" + std::string(label.utf8_str()) + "\"";
    Log("Recognize: " + std::string(report_.recognizeStatus.utf8_str()) + labels);
    Shoot("3-recognize", report_.foundOutlines);
    return true;
  }

  bool Restart(const std::function<OBSampleFrm*()>& reopen) {
    // Becomes null once the frame is really destroyed, which can come later than the return of
    // Close().
    wxWeakRef<OBSampleFrm> closing(frame_);
    // The program would end with its last window; here another one follows at once.
    wxTheApp->SetExitOnFrameDelete(false);
    frame_->Close();
    const bool closed = Tour::PumpUntil([&]() { return !closing; }, kStepTimeout);
    if (closed) frame_ = reopen();
    // Restored before either failure return, so the application can end with its last window
    // again.
    wxTheApp->SetExitOnFrameDelete(true);
    if (!closed) return Fail("the window did not close");
    // Stored before the null check, so the report doesn't keep a pointer to the destroyed window.
    report_.frame = frame_;
    if (!frame_) return Fail("the window did not open again");
    Tour::Pump(500);
    wxCheckListBox* models = frame_->GetModelList();
    // The count is tested first, so item 0 is read just when it exists; the same holds for the
    // check mark below.
    report_.listedAfterRestart = models->GetCount() == 1 && models->GetString(0) == "box";
    report_.checkedAfterRestart = report_.listedAfterRestart && models->IsChecked(0);
    Log(std::string("Restart: \"box\" ") + (report_.listedAfterRestart ? "listed" : "NOT listed") +
        (report_.checkedAfterRestart ? " and checked" : ""));
    Shoot("4-restart", {});
    return true;
  }

  TourReport Run(const std::function<OBSampleFrm*()>& reopen) {
    Tour::AddPngHandler();
    // Set at the start so that a run which fails before the restart still hands back the open
    // window.
    report_.frame = frame_;
    wxFileName::Mkdir(wxString::FromUTF8(screensDir_.c_str()), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // An empty model path is how FindTourPictures reports that no pair could be written.
    if (pictures_.model.empty()) {
      Fail("no pictures to learn from");
    } else {
      Log("Pictures: " + std::string(pictures_.model.utf8_str()) + " and " + std::string(pictures_.scene.utf8_str()) +
          (pictures_.generated ? " (generated)" : ""));
      // Restart's result needs no test, as Fail has already put it in the report.
      if (Learn() && Recognize()) Restart(reopen);
    }
    return report_;
  }

 private:
  // Not owned; Restart replaces it with the reopened window.
  OBSampleFrm* frame_;
  TourPictures pictures_;
  std::string screensDir_;
  TourReport report_;
};

}  // namespace

TourReport RunTour(OBSampleFrm* frame, const TourPictures& pictures, const std::string& screensDir,
                   const std::function<OBSampleFrm*()>& reopen) {
  return TourRun(frame, pictures, screensDir).Run(reopen);
}
