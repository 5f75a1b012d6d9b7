// Told when a stored model is checked for recognition or unchecked.
#pragma once

class IDatabaseCheckedChangedListener {
 public:
  virtual ~IDatabaseCheckedChangedListener() {}
  virtual void OnCheckedChanged(int index, bool checked) = 0;
};
