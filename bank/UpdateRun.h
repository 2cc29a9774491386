#pragma once
// UpdateRun: the application of an update's downloaded packets, one by one on a worker, each by its
// PacketType, the bank's own steps through QuestionBank (which drops the key cache with every change):
//   1 a database update pack is merged into a fresh working copy of the subject's bank (DBVersion,
//     Test and OtherContent steps), which then replaces the bank by a rename;
//   3 an image zip is unpacked into the image directory;
//   4 an application package is handed to the installer (by default the platform's, on Linux
//     "library missing": nothing is installed and the package is removed);
//   6 a new full bank: its database replaces the bank by a rename, its image pack is unpacked;
//   8 a database-and-images zip: its database pack is merged as type 1, then its image zip unpacked.
// Any other type is downloaded but nothing is applied for it. The packets are applied in list order,
// the application package last (only the last one of several; arraySequence).
//
// The live bank is only ever replaced by renaming a complete file over it, so a process killed at any
// point leaves the old or the new bank, never none. A failed step is told to the delegate with its
// failure text: "更新失败" (types 1, 3, 8), "题库解压失败" (type 6), each followed by "：" and the reason
// when a pack or an archive was refused or could not be applied (every failed merge of a database pack
// has one: "更新失败：更新包已损坏", "更新失败：存储空间不足"; an archive that would unpack past its
// limits, a damaged one: "题库解压失败：解压后超过压缩包大小的100倍"); an installation that failed (-1) as
// "安装失败". The run goes on with the other packets. At the end the download directories are removed,
// the completion block runs on the worker with true only when every step succeeded, and the delegate
// hears the end. An empty list finishes at once the same way, with false.
//
// Everything the run works with is handed in when it is made (paths, installer, completion block, the
// counter of failed statements) and never changes: the worker reads only that. The delegate
// (UpdateRunDelegate, held weakly) hears the run on the thread that started it. The run is owned by a
// shared object: whoever holds it; the worker holds it until its task ends.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "bank/BankPaths.h"
#include "bank/UpdateRunDelegate.h"
#include "platform/core/Value.h"
#include "platform/system/Installer.h"

namespace rl {
class RunLoop;
}

class UpdateRun : public std::enable_shared_from_this<UpdateRun> {
 public:
  using CompleteBlock = std::function<void(bool success)>;

  // The directories and names one run works with (taken on the main thread by whoever starts it). With
  // an unusable subject nothing is applied and the cache and image directories are "".
  struct Paths {
    BankPaths bank;                      // the question bank's paths (QuestionBank)
    std::string subject;                 // the chosen subject's "Value"
    core::Value appName;                 // the QuoteProductChoice
    std::string updateDirectory;         // downloadCacheDirectoryUpdate
    std::string softwareDirectory;       // downloadSoftware
    std::string cacheDirectory;          // downloadCacheDirectory
    std::string dbDirectory;             // dbSavePath
    std::string imageDirectory;          // imageSavePath
    std::string dbImagePacketDirectory;  // downloadUpdateDBImagePacket
  };

  // `sqlErrorOccurred` counts the failed statements of the merge (called on the worker).
  static std::shared_ptr<UpdateRun> make(Paths paths, sys::Installer installer, CompleteBlock completeBlock,
                                         std::function<void()> sqlErrorOccurred = {});
  UpdateRun(Paths paths, sys::Installer installer, CompleteBlock completeBlock,
            std::function<void()> sqlErrorOccurred);

  void setDelegate(std::weak_ptr<UpdateRunDelegate> delegate) { delegate_ = std::move(delegate); }
  const Paths& paths() const { return paths_; }
  const sys::Installer& installer() const { return installer_; }

  // Starts the run over `packets` (deep-copied here) on the global queue; once per run.
  void start(const core::Value& packets);
  bool isStarted() const { return started_; }
  // The running result of the steps so far (false before the first).
  bool upgradeDBSuccess() const { return upgradeDBSuccess_.load(); }

  // ---- the run, on the calling (worker) thread ----
  // The whole run; its result is also handed to the completion block.
  bool runUpdate(const core::Value& packets);
  // One packet; true when its step succeeded (unknown packet types succeed without doing anything).
  bool operateUpdate(std::size_t index, const core::Value& item);
  bool operateDBUpPacket(const core::Value& step);
  bool operateDBNewPacket(const core::Value& step);
  bool operateDBImagePacket(const core::Value& step);
  bool operateUpdateDBImagePacket(const core::Value& step);
  bool updateSoftware(const std::string& packagePath);
  // The package installation (the run's installer): 1 when the installation library is missing, 0
  // when the package could not be copied, -1 when the installation failed.
  int IPAInstall(const std::string& packagePath) const;
  // Removes the cache directory and the update directory with everything in them.
  void removeCacheDirectory() const;

  // The UpdateStep of list item `index`: "index", "packe_type", "updateItem", "packege_url", "fileName",
  // "downloadPath", "destinationDBPath", "localDBPath", "appName", "imageZipPath".
  static core::Value makeUpdateStep(std::size_t index, const core::Value& item, const Paths& paths);
  // Puts the application package last (only the last one of several is kept).
  static core::Value arraySequence(const core::Value& list);
  // Moves "<path>.temp" to `path` when `path` is missing and the ".temp" file is there.
  static bool renameFile(const std::string& path);
  // Copies a file; false when the copy fails, also when the target exists.
  static bool copyFile(const std::string& source, const std::string& target);
  // Unpacks a zip into a directory, overwriting; false when the file is not a zip or an entry failed,
  // and then `refusal` (when given) says why (BankFiles::refusalText).
  static bool unZip(const std::string& zipPath, const std::string& directory, std::string* refusal = nullptr);
  // The failure text of types 1, 3 and 8 for a refused pack or archive: "更新失败：" and the refusal;
  // "更新失败" without one.
  static std::string updateFailedText(const std::string& refusal);
  // A failure text followed by "：" and the refusal; the failure text alone without one.
  static std::string failedText(const std::string& failure, const std::string& refusal);

 private:
  bool applyStep(const core::Value& step, int type);
  bool stepFailed(const std::string& message);
  void finish(bool success);
  // Hands `call` to the delegate on the thread that started the run.
  void report(std::function<void(UpdateRunDelegate&)> call);

  const Paths paths_;
  const sys::Installer installer_;
  const CompleteBlock completeBlock_;
  const std::function<void()> sqlErrorOccurred_;
  std::weak_ptr<UpdateRunDelegate> delegate_;  // the starting thread only
  std::weak_ptr<rl::RunLoop> origin_;          // set by start() before the worker runs
  bool started_ = false;
  std::atomic<bool> upgradeDBSuccess_{false};
};
