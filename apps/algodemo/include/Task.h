// What the main frame is doing with the current data source (learning, recognising,
// capturing). The frame holds at most one task, feeds it the picture being shown, hands
// its shapes to the view and ends it through Finish; tasks hold no data of their own here.
#pragma once

class ShapeList;
class wxKeyEvent;
class wxWindow;

namespace Kestrel {
namespace Images {
class wxKImage;
}
}  // namespace Kestrel

class Task {
 public:
  virtual ~Task() {}
  // True when the task handled the key (the view then repaints).
  virtual bool OnKey(wxKeyEvent& event);
  // False when the task refuses to end; the frame then keeps it and abandons its action.
  // ask is true when the user chose another mode or closes the window.
  virtual bool Finish(wxWindow* parent, bool ask);
  // Picture `index` of the source is being shown; the caller keeps its wrapper.
  virtual void SetImage(int index, Kestrel::Images::wxKImage* image) = 0;
  virtual int GetImageCount() = 0;
  // The current picture's shapes, owned by the task and valid until its next GetShapes.
  virtual ShapeList* GetShapes() = 0;
  virtual void MarkInvalid();
  virtual void Reload();
  // The model database changed: the task brings the models it uses up to date.
  virtual void ReloadModels();
};
