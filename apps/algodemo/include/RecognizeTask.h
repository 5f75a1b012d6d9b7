// Recognises the checked stored models in each picture shown. Every database record is a
// slot (a model built from its blob, and its name) with an engine id of its own; the
// engine holds exactly the checked slots' models while the task lives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "Database.h"
#include "IDatabaseCheckedChangedListener.h"
#include "ShapeList.h"
#include "Task.h"
#include "wxKImage.h"
#include "wxOBModel.h"

class RecognizeTask : public Task, public IDatabaseCheckedChangedListener {
 public:
  // A model whose blob does not load, with the engine's reason.
  struct DamagedModel {
    wxString name;
    wxString reason;
  };

  // Builds the slots from the database. A blob that does not load leaves its slot
  // without a model and is listed in GetDamagedModels; when anything else fails, the
  // models already added are taken out of the engine again before the exception goes on.
  RecognizeTask(int imageCount, Database* database);
  ~RecognizeTask() override;

  void SetImage(int index, Kestrel::Images::wxKImage* image) override;
  int GetImageCount() override { return imageCount_; }
  ShapeList* GetShapes() override;
  void ReloadModels() override;
  void OnCheckedChanged(int index, bool checked) override;

  // The engine id of slot `index` (they change on every reload).
  uint32_t GetSlotId(int index) const { return slotIds_[static_cast<size_t>(index)]; }
  int GetModelCount() const { return modelCount_; }
  // The models left out at the last (re)load, in record order.
  const std::vector<DamagedModel>& GetDamagedModels() const { return damaged_; }
  // One line per damaged model, naming it and the reason; "" when none is damaged.
  wxString DescribeDamagedModels() const;

 private:
  void BuildSlots();
  // The record's model, or NULL (noted as damaged) when its blob does not load.
  std::unique_ptr<Kestrel::Orbiscan::wxOBModel> LoadSlotModel(const DatabaseRecord& record);
  void DestroySlots();
  const wxString& NameOf(uint32_t slotId) const;

  Database* database_;
  int32_t imageCount_;
  std::vector<std::unique_ptr<ShapeList>> shapeLists_;
  int32_t currentIndex_ = -1;
  std::unique_ptr<Kestrel::Images::wxKImage> currentImage_;
  std::vector<std::unique_ptr<Kestrel::Orbiscan::wxOBModel>> models_;
  std::vector<wxString> names_;
  std::vector<uint32_t> slotIds_;
  int32_t modelCount_ = 0;
  std::vector<DamagedModel> damaged_;
};
