/*
 * Turns save outcomes reported by core::WriteReports into at most one notice per folder and cause.
 * Under the shared lock, told() keeps the paths whose last save failed with each cause. A success
 * removes its path from every cause of its folder. Only the first path to enter an empty set is
 * reported, on stderr and by a main-thread alert.
 */
#include "app/SaveFailureNotice.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "app/AppAlerts.h"
#include "app/StorageFailureText.h"
#include "platform/core/FolderCheck.h"
#include "platform/core/WriteReports.h"

namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

// The causes told, by folder and cause: the files whose last save failed so.
std::map<std::pair<std::string, int>, std::set<std::string>>& told() {
  static std::map<std::pair<std::string, int>, std::set<std::string>> causes;
  return causes;
}

}  // namespace

void SaveFailureNotice::install() { core::WriteReports::setObserver(&SaveFailureNotice::saved); }

void SaveFailureNotice::uninstall() {
  core::WriteReports::setObserver({});
  std::lock_guard guard(lock());
  told().clear();
}

void SaveFailureNotice::saved(const std::string& path, int error) {
  const std::string folder = StorageFailureText::folderOf(path);
  {
    std::lock_guard guard(lock());
    auto& causes = told();
    if (error == 0) {
      for (auto it = causes.begin(); it != causes.end();) {
        if (it->first.first == folder) it->second.erase(path);
        // A cause whose set becomes empty is dropped, so the next failure with that cause in that
        // folder is told again.
        it = it->second.empty() ? causes.erase(it) : std::next(it);
      }
      return;
    }
    std::set<std::string>& failing = causes[{folder, error}];
    // Example: two files in one folder failing with the same error give one notice; the second
    // only joins the set.
    const bool toldAlready = !failing.empty();
    failing.insert(path);
    if (toldAlready) return;
  }
  std::fprintf(stderr,
               "vardo: cannot save %s: %s; the file there is kept as it was, and the next save writes it "
               "again\n",
               path.c_str(), core::FolderCheck::causeText(error).c_str());
  std::fflush(stderr);
  const std::string message = StorageFailureText::folderKind(path) + " " + folder + " 无法写入：" +
                              StorageFailureText::cause(error) +
                              "。\n刚才的内容未能保存；原有文件保持完好，问题解决后下次保存时会重新写入。";
  AppAlerts::createAlertOnMainThread(kAlertTitle, message, "");
}
