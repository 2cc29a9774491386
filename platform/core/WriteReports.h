#pragma once
// core::WriteReports: where the outcome of each file save (Paths::atomicWrite) is told, so that the
// application can name a failing folder to the user wherever the save was made. One observer for the
// process; without one nothing is told. The observer is called on the thread that saved, after the
// save (never under a lock of this class): `error` is 0 for a save that was made, else the errno of the
// step that failed (the file at the path is then as it was before the save).

#include <functional>
#include <string>

namespace core {

class WriteReports {
 public:
  using Observer = std::function<void(const std::string& path, int error)>;
  // Replaces the observer ({} removes it).
  static void setObserver(Observer observer);
  // Tells the observer, when there is one.
  static void report(const std::string& path, int error);
};

}  // namespace core
