#pragma once
// UpdateRunDelegate: what an update run (UpdateRun) tells whoever shows it. Every call comes on the run
// loop of the thread that started the run (the main thread), in the order the run made them, and only
// while the run and its delegate are alive; the run holds its delegate weakly.

#include <string>

class UpdateRunDelegate {
 public:
  virtual ~UpdateRunDelegate() = default;

  // The run has begun applying packets: nothing stops it any more.
  virtual void updateRunDidStart() = 0;
  // A packet could not be applied; `message` is what the user is told ("更新失败", "题库解压失败",
  // followed by "：" and the reason when a pack or an archive was refused). The update is over for the
  // user; the run goes on with the other packets.
  virtual void updateRunStepFailed(const std::string& message) = 0;
  // The application package could not be installed ("安装失败"); it stays where it was downloaded.
  virtual void updateRunInstallFailed(const std::string& message) = 0;
  // The run has ended: the download directories are gone and the completion block has run (on the
  // run's worker) with `success`.
  virtual void updateRunDidFinish(bool success) = 0;
};
