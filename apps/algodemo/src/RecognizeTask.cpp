#include "RecognizeTask.h"

#include "AppEngine.h"
#include "EngineModels.h"
#include "wxKException.h"
#include "wxOBEngine.h"

using Kestrel::Orbiscan::wxOBModel;
using Kestrel::Orbiscan::wxOBRecognitionDetails;

namespace {

// Slot ids count up through the process and skip the learning model's id (and 0), so a
// slot can never be mistaken for the model being learned.
uint32_t NextSlotId() {
  static uint32_t last = kLearningModelId;
  do {
    ++last;
  } while (last == kLearningModelId || last == 0);
  return last;
}

const wxString kNoName;

}  // namespace

RecognizeTask::RecognizeTask(int imageCount, Database* database)
    : database_(database), imageCount_(imageCount), shapeLists_(static_cast<size_t>(imageCount > 0 ? imageCount : 0)) {
  try {
    BuildSlots();
  } catch (...) {
    // Otherwise the added models would stay in the engine under ids no task knows, and
    // every later task would be refused with "Specified modelID is already used".
    DestroySlots();
    throw;
  }
}

RecognizeTask::~RecognizeTask() {
  try {
    EngineClearModels();
  } catch (Kestrel::wxKException* e) {
    // Nothing can be reported from a destructor; the engine wrapper frees what it holds.
    delete e;
  }
  models_.clear();
}

void RecognizeTask::DestroySlots() {
  for (size_t i = 0; i < models_.size(); ++i)
    if (models_[i] && database_->Records[i]->Checked) {
      try {
        EngineRemoveModel(slotIds_[i]);
      } catch (Kestrel::wxKException* e) {
        delete e;  // the slot's model was not in the engine: nothing to take out
      }
    }
  models_.clear();
  names_.clear();
  slotIds_.clear();
  modelCount_ = 0;
}

void RecognizeTask::BuildSlots() {
  const size_t count = database_->Records.size();
  damaged_.clear();
  models_.clear();
  models_.resize(count);
  names_.assign(count, wxString());
  slotIds_.assign(count, 0);
  modelCount_ = static_cast<int32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    const DatabaseRecord& record = *database_->Records[i];
    slotIds_[i] = NextSlotId();
    names_[i] = record.TemplateId;
    models_[i] = LoadSlotModel(record);
    if (models_[i] && record.Checked) EngineAddModel(models_[i].get(), slotIds_[i]);
  }
}

std::unique_ptr<wxOBModel> RecognizeTask::LoadSlotModel(const DatabaseRecord& record) {
  std::unique_ptr<wxOBModel> model(EngineCreateModel());
  try {
    model->LoadFromMemory(record.Template.GetData(), static_cast<uint32_t>(record.Template.GetDataLen()));
  } catch (Kestrel::wxKException* e) {
    // A damaged blob costs only its own model: the slot stays empty (its row in the
    // file is left as it is) and the others are loaded as usual.
    damaged_.push_back({record.TemplateId, e->GetMessage()});
    delete e;
    return nullptr;
  }
  return model;
}

wxString RecognizeTask::DescribeDamagedModels() const {
  wxString text;
  for (const DamagedModel& model : damaged_) {
    if (!text.empty()) text += "\n";
    text += wxString::Format("Model \"%s\" is damaged and was left out of recognition: %s", model.name,
                             model.reason);
  }
  return text;
}

void RecognizeTask::ReloadModels() {
  EngineClearModels();
  models_.clear();
  BuildSlots();
}

void RecognizeTask::OnCheckedChanged(int index, bool checked) {
  const size_t slot = static_cast<size_t>(index);
  // A damaged model's slot has no model: there is nothing to add or take out.
  if (!models_[slot]) return;
  if (checked)
    EngineAddModel(models_[slot].get(), slotIds_[slot]);
  else
    EngineRemoveModel(slotIds_[slot]);
}

void RecognizeTask::SetImage(int index, Kestrel::Images::wxKImage* image) {
  currentIndex_ = index;
  currentImage_.reset(image->Clone());
}

const wxString& RecognizeTask::NameOf(uint32_t slotId) const {
  for (size_t i = 0; i < slotIds_.size(); ++i)
    if (slotIds_[i] == slotId) return names_[i];
  return kNoName;
}

ShapeList* RecognizeTask::GetShapes() {
  std::unique_ptr<ShapeList>& list = shapeLists_.at(static_cast<size_t>(currentIndex_));
  list = std::make_unique<ShapeList>();
  if (EngineModelCount() == 0) return list.get();
  Kestrel::Orbiscan::wxOBEngine::OBRecognition* recognition = g_engine->GetRecognition();
  if (!recognition->Recognize(currentImage_.get())) return list.get();

  // The results' wrappers die with the next recognition or model change: the items
  // keep clones of the outlines.
  const auto* results = recognition->GetRecognitionDetails();
  for (int32_t i = 0; i < results->GetCount(); ++i) {
    const wxOBRecognitionDetails* details = results->Get(i);
    const double score = details->GetScore();
    std::unique_ptr<Kestrel::Orbiscan::wxOBShape> outline(details->GetShape()->Clone());
    auto item = std::make_unique<ShapeItem>(0, score, outline.get(), false);
    outline.release();
    const wxString& name = NameOf(details->GetModelId());
    if (details->IsTracked())
      item->Label = wxString::Format("%s (Tracked)", name);
    else
      item->Label = wxString::Format("%s (%d)", name, static_cast<int>(score));
    list->Items.push_back(std::move(item));
  }
  return list.get();
}
