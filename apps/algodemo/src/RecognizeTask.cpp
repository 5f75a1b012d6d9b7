#include "RecognizeTask.h"

#include "AppEngine.h"
#include "EngineModels.h"
#include "KImage.h"
#include "OBModel.h"
#include "OBRec.h"
#include "OBRecognitionDetails.h"
#include "OBShapeFlat.h"
#include "wxKException.h"

using Kestrel::wxKCheck;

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
  models_.clear();
  models_.resize(count);
  names_.assign(count, wxString());
  slotIds_.assign(count, 0);
  modelCount_ = static_cast<int32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    const DatabaseRecord& record = *database_->Records[i];
    slotIds_[i] = NextSlotId();
    std::unique_ptr<Kestrel::wxKObject> model(EngineCreateModel());
    names_[i] = record.TemplateId;
    wxKCheck(OBModelLoadFromMemory(model->GetHandle(), record.Template.GetData(),
                                   static_cast<uint32_t>(record.Template.GetDataLen())));
    models_[i] = std::move(model);
    if (record.Checked) EngineAddModel(models_[i].get(), slotIds_[i]);
  }
}

void RecognizeTask::ReloadModels() {
  EngineClearModels();
  models_.clear();
  BuildSlots();
}

void RecognizeTask::OnCheckedChanged(int index, bool checked) {
  const size_t slot = static_cast<size_t>(index);
  if (checked)
    EngineAddModel(models_[slot].get(), slotIds_[slot]);
  else
    EngineRemoveModel(slotIds_[slot]);
}

void RecognizeTask::SetImage(int index, Kestrel::Images::wxKImage* image) {
  currentIndex_ = index;
  HKImage clone = nullptr;
  wxKCheck(KImageClone(image->GetHandle(), &clone));
  Kestrel::Images::wxKImage* copy = nullptr;
  try {
    copy = Kestrel::Images::wxKImage::FromHandle(clone, true);
  } catch (...) {
    KObjectFree(clone);
    throw;
  }
  currentImage_.reset(copy);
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
  if (!currentImage_) Kestrel::wxKArgumentNullException::Throw("pImage");

  const HKObject engine = g_engine->GetHandle();
  KBool recognized = 0;
  wxKCheck(OBRecRecognize(engine, currentImage_->GetHandle(), &recognized));
  int32_t count = 0;
  wxKCheck(OBRecGetRecognitionDetailsCount(engine, &count));
  if (!recognized || count == 0) return list.get();

  for (int32_t i = 0; i < count; ++i) {
    HKObject details = nullptr;
    wxKCheck(OBRecGetRecognitionDetails(engine, i, &details));
    double score = 0;
    wxKCheck(OBRecognitionDetailsGetScore(details, &score));
    HKObject outline = nullptr, clone = nullptr;
    wxKCheck(OBRecognitionDetailsGetShape(details, &outline));
    wxKCheck(OBShapeClone(outline, &clone));
    auto item = std::make_unique<ShapeItem>(0, score, new Kestrel::wxKObject(clone, OBShapeTypeOf(), true), false);
    KBool tracked = 0;
    wxKCheck(OBRecognitionDetailsIsTracked(details, &tracked));
    uint32_t modelId = 0;
    wxKCheck(OBRecognitionDetailsGetModelId(details, &modelId));
    if (tracked)
      item->Label = wxString::Format("%s (Tracked)", NameOf(modelId));
    else
      item->Label = wxString::Format("%s (%d)", NameOf(modelId), static_cast<int>(score));
    list->Items.push_back(std::move(item));
  }
  return list.get();
}
