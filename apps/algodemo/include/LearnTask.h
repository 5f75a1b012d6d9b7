// The Learn mode's task: one new model, taught from the user's outlines on one or more
// pictures. Leaving a picture learns its outlines; a picture without outlines gets the
// ones the model learned so far recognises there; Finish learns the current picture,
// generalises when the option says so, asks for an identifier and stores the blob.
// The long engine steps run through EngineWork; dialogs stay on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "Database.h"
#include "ShapeList.h"
#include "Task.h"
#include "wxKImage.h"
#include "wxOBModel.h"

class LearnTask : public Task {
 public:
  LearnTask(int imageCount, Database* database);
  ~LearnTask() override;

  bool OnKey(wxKeyEvent& event) override;
  // A failure of the database leaves the task and its model as they were: the exception
  // goes on to the caller and the task stays.
  bool Finish(wxWindow* parent, bool ask) override;
  void SetImage(int index, Kestrel::Images::wxKImage* image) override;
  int GetImageCount() override { return imageCount_; }
  ShapeList* GetShapes() override;
  void MarkInvalid() override;
  void Reload() override;

  Kestrel::Orbiscan::wxOBModel* GetModel() const { return model_.get(); }
  int GetCurrentIndex() const { return currentIndex_; }

 protected:
  // The engine's generalisation of `model` (a new model, or NULL with the status saying
  // why not). Virtual so that tests can give the refusals, which a model that passed
  // the empty check never gets from the engine.
  virtual Kestrel::Orbiscan::wxOBModel* GeneralizeModel(Kestrel::Orbiscan::wxOBModel* model, int32_t* status);

 private:
  ShapeList* CurrentList() const;
  void LearnCurrentList();
  void ClearCurrentList(bool invalid);
  void ProposeOutlines(ShapeList* list);
  // When the option asks for it, replaces the model by its generalisation; a refusal
  // is shown and the model stays as it was.
  void Generalize();
  // Asks until the identifier is accepted; false when the user cancels.
  bool AskIdentifier(wxWindow* parent, wxString* identifier) const;
  // False when the database refused the model (the user is told; learning goes on).
  bool Store(const wxString& identifier);

  std::unique_ptr<Kestrel::Orbiscan::wxOBModel> model_;
  int32_t imageCount_;
  std::vector<std::unique_ptr<ShapeList>> shapeLists_;
  Database* database_;
  int32_t currentIndex_ = -1;
  std::unique_ptr<Kestrel::Images::wxKImage> currentImage_;
};
