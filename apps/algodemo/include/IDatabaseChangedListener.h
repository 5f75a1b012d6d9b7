// Told after the set of stored models changed (add, remove, clear).
#pragma once

class IDatabaseChangedListener {
 public:
  virtual ~IDatabaseChangedListener() {}
  // Called with the database's lock held: the listener may read the records and call
  // SetChecked, but must not call Load, Add, Remove or Clear.
  virtual void OnDatabaseChanged() = 0;
};
