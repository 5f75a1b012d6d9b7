/*
 * Teaches one model from the outlines on a series of pictures and stores it in the database.
 * SetImage learns the outlines of the picture being left and takes a copy of the new one;
 * GetShapes then returns that picture's list, filled with the model's own proposals if it is
 * empty. Finish learns the last picture, generalizes the model and saves it under a new
 * identifier. The model is shared with the engine under kLearningModelId, so it has to leave the
 * engine's list before it is replaced or destroyed.
 */
#include "LearnTask.h"

#include <wx/textdlg.h>
#include <wx/wxsqlite3.h>

#include "AppEngine.h"
#include "EngineModels.h"
#include "EngineWork.h"
#include "Messages.h"
#include "Options.h"
#include "ProgramMessages.h"
#include "wxKException.h"
#include "wxOBEngine.h"

using Kestrel::Orbiscan::wxOBModel;

namespace {

const int32_t kGeneralized = 1;
const int32_t kModelEmpty = 5;

}  // namespace

// A negative count gives no lists; cast straight to size_t it would ask for a huge vector.
LearnTask::LearnTask(int imageCount, Database* database)
    : model_(EngineCreateModel()),
      imageCount_(imageCount),
      shapeLists_(static_cast<size_t>(imageCount > 0 ? imageCount : 0)),
      database_(database) {}

LearnTask::~LearnTask() {
  try {
    // An added model belongs to the engine: it leaves the engine before its wrapper goes.
    if (EngineModelCount() > 0) EngineRemoveModel(kLearningModelId);
  } catch (Kestrel::wxKException* e) {
    // Nothing can be reported from a destructor; the model was not in the engine.
    delete e;
  }
}

// Null when the index is out of range or GetShapes has not yet made this picture's list, so
// callers must check.
ShapeList* LearnTask::CurrentList() const {
  if (currentIndex_ < 0 || static_cast<size_t>(currentIndex_) >= shapeLists_.size()) return nullptr;
  return shapeLists_[static_cast<size_t>(currentIndex_)].get();
}

bool LearnTask::OnKey(wxKeyEvent& event) {
  ShapeList* list = CurrentList();
  if (!list || !list->Selected) return false;
  const int key = event.GetKeyCode();
  if (key != WXK_DELETE && key != WXK_BACK) return false;
  list->RemoveSelected(model_.get(), kLearningModelId);
  return true;
}

void LearnTask::LearnCurrentList() {
  ShapeList* list = CurrentList();
  if (!currentImage_ || !list) return;
  EngineWork::Run([&] { list->Learn(model_.get(), currentImage_.get()); }, "Learning the outlines...");
}

void LearnTask::SetImage(int index, Kestrel::Images::wxKImage* image) {
  // The outlines of the picture being left are learned now.
  LearnCurrentList();
  // The caller frees its picture after showing it, while learning needs the pixels later, hence
  // the copy.
  currentImage_.reset(image->Clone());
  currentIndex_ = index;
}

ShapeList* LearnTask::GetShapes() {
  // at() throws for an index out of range; a negative one becomes a huge size_t and throws too.
  std::unique_ptr<ShapeList>& list = shapeLists_.at(static_cast<size_t>(currentIndex_));
  if (!list) list = std::make_unique<ShapeList>();
  // A list marked invalid stays empty, but one the user has emptied by deleting gets fresh
  // proposals at the next call.
  if (list->Invalid || !list->Items.empty()) return list.get();
  ProposeOutlines(list.get());
  list->SelectFirst();
  return list.get();
}

void LearnTask::ProposeOutlines(ShapeList* list) {
  if (model_->IsEmpty()) return;
  if (!currentImage_) Kestrel::wxKArgumentNullException::Throw("pImage");
  // The engine's list holds only the model being learned.
  Kestrel::Orbiscan::wxOBEngine::OBRecognition* recognition = g_engine->GetRecognition();
  if (!recognition->Recognize(currentImage_.get())) return;
  const auto* results = recognition->GetRecognitionDetails();
  for (int32_t i = 0; i < results->GetCount(); ++i) {
    std::unique_ptr<Kestrel::Orbiscan::wxOBShape> outline(results->Get(i)->GetShape()->Clone());
    // Modified: learned when the user leaves the picture, unless removed first.
    list->Items.push_back(std::make_unique<ShapeItem>(0, 0.0, outline.get(), true));
    // The item in the list holds the outline from here on, so the guard must not delete it.
    outline.release();
  }
}

void LearnTask::ClearCurrentList(bool invalid) {
  ShapeList* list = CurrentList();
  if (!list) return;
  // Every outline leaves together with its learned instance.
  for (list->SelectFirst(); list->Selected; list->SelectFirst()) list->RemoveSelected(model_.get(), kLearningModelId);
  list->Invalid = invalid;
}

void LearnTask::MarkInvalid() { ClearCurrentList(true); }

// Refills the same ShapeList object, because the view may still be drawing it.
void LearnTask::Reload() {
  ShapeList* list = CurrentList();
  if (!list) return;
  ClearCurrentList(false);
  ProposeOutlines(list);
  list->SelectFirst();
}

wxOBModel* LearnTask::GeneralizeModel(wxOBModel* model, int32_t* status) {
  return g_engine->GetLearning()->GeneralizeModel(model, status);
}

void LearnTask::Generalize() {
  if (!g_options.UseGeneralization) return;
  int32_t status = 0;
  bool replaced = false;
  EngineWork::Run(
      [&] {
        std::unique_ptr<wxOBModel> generalized(GeneralizeModel(model_.get(), &status));
        // Leaving here keeps replaced false, so the failure is reported after the run and the old
        // model stays in use.
        if (status != kGeneralized || !generalized) return;
        // The generalised model becomes the task's own, also in the engine's list, so
        // the next pictures' proposals come from it even when the save is cancelled.
        if (EngineModelCount() > 0) EngineRemoveModel(kLearningModelId);
        // This destroys the old model, which is why it left the engine just before.
        model_ = std::move(generalized);
        EngineAddModel(model_.get(), kLearningModelId);
        replaced = true;
      },
      "Generalizing the model...");
  if (replaced) return;
  ShowMessage(wxString::Format("Failed to generalize model: %s",
                               status == kModelEmpty ? "model is empty" : "generalization failed"));
}

// Asks again until the identifier is neither empty nor already in Records; *identifier is written
// only when the result is true.
bool LearnTask::AskIdentifier(wxWindow* parent, wxString* identifier) const {
  for (;;) {
    wxTextEntryDialog dialog(parent, "Enter identifier for the model:", "Enter ID", "New ID",
                             wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK) return false;
    const wxString entered = dialog.GetValue();
    if (entered.empty()) {
      ShowMessage("Empty identifier is not allowed.");
      continue;
    }
    bool taken = false;
    for (const auto& record : database_->Records) taken = taken || record->TemplateId == entered;
    if (taken) {
      ShowMessage("Model with such identifier already exist. Please enter a different one.");
      continue;
    }
    *identifier = entered;
    return true;
  }
}

bool LearnTask::Store(const wxString& identifier) {
  std::vector<unsigned char> blob;
  EngineWork::Run(
      [&] {
        // Nothing is pending any more: this only takes the model out of the engine and
        // back, as learning always does.
        ShapeList* list = CurrentList();
        if (currentImage_ && list) list->Learn(model_.get(), currentImage_.get());
        // The buffer first gets the size the model asks for and is then cut to what was written:
        // 1000 bytes reserved and 940 written leave a blob of 940.
        blob.resize(model_->GetSize());
        blob.resize(model_->SaveToMemory(blob.data(), static_cast<uint32_t>(blob.size())));
      },
      "Saving the model...");
  try {
    database_->Add(identifier, blob.data(), static_cast<int>(blob.size()));
  } catch (const wxSQLite3Exception& failure) {
    ShowMessage(DescribeDatabaseFailure(
        failure, database_->GetPath(),
        wxString::Format("the model \"%s\" was not saved. It is still being learned: add it again later.", identifier)));
    return false;
  }
  return true;
}

// True means the task may be deleted, false that it must live on, as after a cancel or a failed
// save. With ask set, an empty model is dropped silently and the user may decline to save; without
// it, an empty model is refused.
bool LearnTask::Finish(wxWindow* parent, bool ask) {
  // Comes first so that the test for an empty model counts the current picture's outlines.
  LearnCurrentList();
  if (model_->IsEmpty()) {
    if (ask) return true;
    ShowMessage("Model is empty. Please add at least one shape to model.");
    return false;
  }
  Generalize();
  if (ask) {
    const int answer = AskYesNoCancel("Do you want to save the model?", "Model close");
    if (answer == wxID_CANCEL) return false;
    if (answer == wxID_NO) return true;
  }
  wxString identifier;
  if (!AskIdentifier(parent, &identifier)) return false;
  return Store(identifier);
}
