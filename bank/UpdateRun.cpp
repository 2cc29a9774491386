#include "bank/UpdateRun.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bank/BankFiles.h"
#include "bank/PacketDownload.h"
#include "bank/PacketType.h"
#include "bank/QuestionBank.h"
#include "platform/core/Paths.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/TaskAndReply.h"

namespace {

constexpr const char* kUpdateFailed = "更新失败";
constexpr const char* kNewBankFailed = "题库解压失败";
constexpr const char* kInstallFailed = "安装失败";

}  // namespace

std::shared_ptr<UpdateRun> UpdateRun::make(Paths paths, sys::Installer installer, CompleteBlock completeBlock,
                                           std::function<void()> sqlErrorOccurred) {
  return std::make_shared<UpdateRun>(std::move(paths), std::move(installer), std::move(completeBlock),
                                     std::move(sqlErrorOccurred));
}

UpdateRun::UpdateRun(Paths paths, sys::Installer installer, CompleteBlock completeBlock,
                     std::function<void()> sqlErrorOccurred)
    : paths_(std::move(paths)),
      installer_(std::move(installer)),
      completeBlock_(std::move(completeBlock)),
      sqlErrorOccurred_(std::move(sqlErrorOccurred)),
      origin_(rl::RunLoop::currentShared()) {}

void UpdateRun::start(const core::Value& packets) {
  if (started_) return;
  started_ = true;
  // The worker gets its own copy of the list and keeps the run (never a screen) until its task ends;
  // the end comes back here only while the run is alive.
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), weak_from_this(),
      [self = shared_from_this(), packets = packets.deepCopy()] { return self->runUpdate(packets); },
      [](UpdateRun& run, bool success) { run.finish(success); });
}

void UpdateRun::finish(bool success) {
  if (auto delegate = delegate_.lock()) delegate->updateRunDidFinish(success);
}

void UpdateRun::report(std::function<void(UpdateRunDelegate&)> call) {
  std::shared_ptr<rl::RunLoop> loop = origin_.lock();
  if (!loop) return;
  loop->post([weak = weak_from_this(), call = std::move(call)] {
    if (auto self = weak.lock())
      if (auto delegate = self->delegate_.lock()) call(*delegate);
  });
}

// ---------------------------------------------------------------------------------------------------
// The run

bool UpdateRun::runUpdate(const core::Value& packets) {
  // 1. Whoever shows the run hears that nothing stops it any more.
  report([](UpdateRunDelegate& d) { d.updateRunDidStart(); });

  // 2. / 3. The packets in their order of application, the application package last.
  const core::Value list = arraySequence(packets);
  bool success = list.size() > 0;  // an empty list has applied nothing: it reports NO
  for (std::size_t i = 0; i < list.size(); ++i) {
    // A failed step does not stop the run: the later packets are still applied.
    if (!operateUpdate(i, list[i])) success = false;
  }

  // 4. The download directories go, also after failed steps; then the caller hears the result.
  removeCacheDirectory();
  if (completeBlock_) completeBlock_(success);
  return success;
}

core::Value UpdateRun::arraySequence(const core::Value& list) {
  core::Value ordered = core::Value::newArray();
  core::Value package;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const core::Value item = list[i];
    if (item["packe_type"].toInt() == kPacketTypeApplication) {
      package = item;  // one application package per run: the last one
    } else {
      ordered.push_back(item);
    }
  }
  if (!package.isNil()) ordered.push_back(package);
  return ordered;
}

core::Value UpdateRun::makeUpdateStep(std::size_t index, const core::Value& item, const Paths& paths) {
  const std::string url = item["packege_url"].toString();
  const std::string name = PacketDownload::fileNameOfURL(url);
  const std::string db = paths.subject + ".db";
  core::Value step = core::Value::newDictionary();
  step.set("index", std::to_string(index));
  step.set("packe_type", std::to_string(item["packe_type"].toInt()));
  step.set("updateItem", item);
  step.set("packege_url", url);
  step.set("fileName", name);
  step.set("downloadPath", name.empty() ? std::string() : paths.updateDirectory + "/" + name);
  step.set("destinationDBPath", paths.updateDirectory + "/" + db);
  step.set("localDBPath", paths.dbDirectory + "/" + db);
  step.set("appName", paths.appName);
  step.set("imageZipPath", paths.updateDirectory + "/ImgDir_" + paths.subject + ".zip");
  return step;
}

bool UpdateRun::operateUpdate(std::size_t index, const core::Value& item) {
  const core::Value step = makeUpdateStep(index, item, paths_);
  const int type = static_cast<int>(item["packe_type"].toInt());
  const std::string name = step["fileName"].str();

  bool result;
  if (type != kPacketTypeDBUpdate && type != kPacketTypeImages && type != kPacketTypeApplication &&
      type != kPacketTypeNewBank && type != kPacketTypeDBAndImages) {
    result = true;  // downloaded, nothing to apply; removed with the directories
  } else if (!BankPaths::isUsableSubjectName(paths_.subject) || name.empty()) {
    // No subject to apply it to, or a packet name that names no file: nothing can be applied.
    result = type == kPacketTypeApplication
                 ? false
                 : stepFailed(type == kPacketTypeNewBank ? kNewBankFailed : kUpdateFailed);
  } else if (type == kPacketTypeApplication) {
    const std::string package = paths_.softwareDirectory + "/" + name;
    renameFile(package);
    result = updateSoftware(package);
  } else {
    // A download that was complete but still carries its ".temp" name becomes usable.
    renameFile(step["downloadPath"].str());
    result = applyStep(step, type);
  }
  upgradeDBSuccess_ = result;
  return result;
}

bool UpdateRun::applyStep(const core::Value& step, int type) {
  switch (type) {
    case kPacketTypeDBUpdate:
      return operateDBUpPacket(step);
    case kPacketTypeImages:
      return operateDBImagePacket(step);
    case kPacketTypeNewBank:
      return operateDBNewPacket(step);
    case kPacketTypeDBAndImages:
      return operateUpdateDBImagePacket(step);
    default:
      return true;
  }
}

bool UpdateRun::stepFailed(const std::string& message) {
  report([message](UpdateRunDelegate& d) { d.updateRunStepFailed(message); });
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Steps

bool UpdateRun::operateDBUpPacket(const core::Value& step) {
  std::string refusal;
  if (!QuestionBank::mergePack(paths_.bank.location(sqlErrorOccurred_), step["downloadPath"].str(), &refusal))
    return stepFailed(updateFailedText(refusal));
  return true;
}

std::string UpdateRun::updateFailedText(const std::string& refusal) { return failedText(kUpdateFailed, refusal); }

std::string UpdateRun::failedText(const std::string& failure, const std::string& refusal) {
  return refusal.empty() ? failure : failure + "：" + refusal;
}

bool UpdateRun::operateDBNewPacket(const core::Value& step) {
  // Unpacked into the update directory; its database replaces the bank in one step (the old bank stays
  // until then, and a file that is no database never replaces it); then its image pack, when it
  // carries one.
  std::string refusal;
  if (!QuestionBank::installArchive(paths_.bank, step["downloadPath"].str(), paths_.updateDirectory, false,
                                    &refusal))
    return stepFailed(failedText(kNewBankFailed, refusal));
  return true;
}

bool UpdateRun::operateDBImagePacket(const core::Value& step) {
  std::string refusal;
  if (!unZip(step["downloadPath"].str(), paths_.imageDirectory, &refusal))
    return stepFailed(updateFailedText(refusal));
  return true;
}

bool UpdateRun::operateUpdateDBImagePacket(const core::Value& step) {
  // 1. Unpacked into an empty "DBImagePacket" (nothing of an earlier packet is mistaken for its own).
  const std::string directory = paths_.dbImagePacketDirectory;
  core::Paths::removeAll(directory);
  std::string refusal;
  if (!unZip(step["downloadPath"].str(), directory, &refusal)) return stepFailed(updateFailedText(refusal));
  // 2. The database pack and the image zip it holds (with several, the last listed).
  std::string dbPack, imageZip;
  for (const std::string& name : BankFiles::listDirectory(directory)) {
    if (name.find(".db") != std::string::npos) dbPack = directory + "/" + name;
    if (name.find(".zip") != std::string::npos) imageZip = directory + "/" + name;
  }
  // 3. Its database pack is merged like a database update pack, read where it lies.
  if (!dbPack.empty() && !QuestionBank::mergePack(paths_.bank.location(sqlErrorOccurred_), dbPack, &refusal))
    return stepFailed(updateFailedText(refusal));
  // 4. Then its images.
  if (!imageZip.empty() && !unZip(imageZip, paths_.imageDirectory, &refusal))
    return stepFailed(updateFailedText(refusal));
  return true;
}

bool UpdateRun::updateSoftware(const std::string& packagePath) {
  if (!core::Paths::isRegularFile(packagePath)) return false;
  const int result = IPAInstall(packagePath);
  if (result == sys::Installer::kInstallFailed) {
    // The package stays where it is.
    report([](UpdateRunDelegate& d) { d.updateRunInstallFailed(kInstallFailed); });
    return false;
  }
  // Installed, or not installable here (no installation library): the package is not kept.
  core::Paths::removeAll(packagePath);
  return true;
}

int UpdateRun::IPAInstall(const std::string& packagePath) const { return installer_.install(packagePath); }

void UpdateRun::removeCacheDirectory() const {
  if (!paths_.cacheDirectory.empty()) core::Paths::removeAll(paths_.cacheDirectory);
  if (!paths_.updateDirectory.empty()) core::Paths::removeAll(paths_.updateDirectory);
}

// ---------------------------------------------------------------------------------------------------
// Files

bool UpdateRun::renameFile(const std::string& path) {
  if (path.empty()) return false;
  const std::string temporary = path + ".temp";
  // A complete file is never replaced by a ".temp" (which may be a partial download).
  if (core::Paths::fileExists(path) || !core::Paths::isRegularFile(temporary)) return false;
  return ::rename(temporary.c_str(), path.c_str()) == 0;
}

bool UpdateRun::copyFile(const std::string& source, const std::string& target) {
  return BankFiles::copyFile(source, target);
}

bool UpdateRun::unZip(const std::string& zipPath, const std::string& directory, std::string* refusal) {
  return BankFiles::unZip(zipPath, directory, refusal);
}
